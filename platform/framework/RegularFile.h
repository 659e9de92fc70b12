#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace fw {

// A file the program reads, opened only when it is a regular file no larger than its reader's
// bound. A FIFO, a device, a folder or a file far beyond what its kind holds, put where the
// program looks, would stall the start in open() or flood it with bytes: such a file is
// refused and left as it is. Every reader of a file goes through here.
class RegularFile {
public:
    enum class Refusal {
        None,
        Missing, // nothing at the path (or an invalid path)
        NotRegular, // a folder, FIFO, socket or device
        TooLarge, // larger than the reader's bound
        Unreadable, // no right to read it, or another error
    };

    // Whether a link at the path is followed. Refuse: the program's records are never links,
    // and one there (to a user's file, a device, /proc, itself) is refused like any other odd
    // file. ToRegularFile: the user may keep a file elsewhere and link it here, as dotfile
    // managers do; the link is followed to its end (see linkEnd), and what is opened there is
    // that file itself, taken only when it is a regular file on a disk's file system (not /proc
    // or /sys, whose files say nothing true of their size).
    enum class Links { Follow, Refuse, ToRegularFile };

    // Opens without blocking and checks what was opened. With readWrite, for reading and
    // writing.
    static RegularFile open(const std::string& path, int64_t maxBytes, bool readWrite = false,
                            Links links = Links::Follow);

    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    explicit operator bool() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The size when opened: what the bound was checked against.
    int64_t size() const { return m_size; }
    Refusal refusal() const { return m_refusal; }
    // Hands the descriptor over; this no longer closes it.
    int release();

    // Reads at most n bytes from the start, fewer at the end of the file; -1 on an error.
    int64_t readInto(char* into, std::size_t n) const;

private:
    int m_fd = -1;
    int64_t m_size = 0;
    Refusal m_refusal = Refusal::Missing;
};

// Where a link at the path leads, followed link by link (a relative one from its own folder):
// the path of what the last one names, its folder by a path with no link in it, whatever is
// there (nothing, a folder, a device). Nullopt when no link is at the path, or when the links
// lead round in a loop or too deep.
std::optional<std::string> linkEnd(const std::string& path);

// The whole file, no more than the size it had when opened (a file growing meanwhile adds
// nothing). False when it was refused or could not be read; `why` says which.
bool readRegularFile(const std::string& path, int64_t maxBytes, std::string& bytes, RegularFile::Refusal* why = nullptr,
                     RegularFile::Links links = RegularFile::Links::Follow);

const char* refusalText(RegularFile::Refusal refusal);

} // namespace fw
