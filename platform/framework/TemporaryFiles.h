#pragma once

#include "framework/FolderItem.h"

#include <vector>

namespace fw {

class TemporaryFilesRecord;

// What a sweep found at one temporary file's name.
enum class TemporaryState {
    Removed,
    Gone, // nothing of that name
    NotAFile, // a folder, link or device: never ours to remove
    Held, // a live program holds it: it is being written
    Unreached, // its folder cannot be read now (an unmounted disk), or it could not be removed
};

// A hold on a whole file, by an open-file-description lock: it belongs to that descriptor and
// its duplicates, so closing another descriptor of the same file never lets it go, and where
// flock is only emulated by byte-range locks (NFS) it holds all the same. A writer holds its
// file exclusively (a descriptor open for writing); a sweep takes a shared hold, which a
// read-only descriptor can, and which no writer's hold lets it have.
enum class Hold { Taken, Busy, Failed };
Hold holdFile(int fd, bool exclusive);

// Removes the plain file `name` in the folder open as `folder` only when no program holds it
// (holdFile): writers hold their temporary files for as long as they write them.
TemporaryState removeUnheldFile(int folder, const char* name);
// The same for an absolute path.
TemporaryState removeUnheldFile(const String& path);

// A temporary file of temporarySiblingName's pattern, made anew in a folder and held
// (holdFile) on a descriptor of this object's until release() or the end of the object. The hold
// covers whatever writes the file, this process or a program that opens the path itself; a
// kill lets it go with the process.
class HeldTemporaryFile {
public:
    HeldTemporaryFile() = default;
    ~HeldTemporaryFile();
    HeldTemporaryFile(const HeldTemporaryFile&) = delete;
    HeldTemporaryFile& operator=(const HeldTemporaryFile&) = delete;

    // Makes the file beside `targetName` in `folder`, with `mode`; with a record, each name is
    // noted there before a file of that name exists. False with errno set when none was made.
    bool make(const String& folder, const String& targetName, int mode, TemporaryFilesRecord* record = nullptr);
    bool made() const { return m_fd >= 0; }
    const String& path() const { return m_path; }
    // Open for writing; closing a duplicate of it keeps the hold.
    int descriptor() const { return m_fd; }
    // Once the file was renamed or removed: lets go of it, and of its entry in the record.
    void release();

private:
    String m_path;
    int m_fd = -1;
    TemporaryFilesRecord* m_record = nullptr;
};

// A file of the program's own that names the temporary files it is writing outside the
// folders its start sweeps, so that what a killed run left is found wherever it was. The next
// start removes what it names; what it could not reach then (a disk not mounted, a file still
// held) stays named for a later start, the oldest going past a bound. Whatever else is at its
// name is neither written through, replaced nor removed.
class TemporaryFilesRecord {
public:
    explicit TemporaryFilesRecord(FolderItem (*file)());

    FolderItem file() const { return m_file(); }
    void note(const String& path);
    void forget(const String& path);
    // For the start: the number of files removed.
    int sweep();

    // Files from earlier runs kept named at most.
    static constexpr std::size_t kMaxLeft = 64;

private:
    void write();
    void refuse(const FolderItem& record);

    FolderItem (*m_file)();
    std::vector<String> m_writing;
    std::vector<String> m_left; // named by an earlier run, not removed yet
    String m_leftFrom; // the record they were read from
    // What is at the record's name. Refused: not a record of ours (a link, FIFO, folder, a file
    // too large or unreadable), left as it is for the run. Ours: read at the start or written
    // by this run, so this run may remove it.
    bool m_refused = false;
    bool m_ours = false;
};

} // namespace fw
