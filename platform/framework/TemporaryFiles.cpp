#include "framework/TemporaryFiles.h"

#include "framework/Streams.h"
#include "framework/System.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <random>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

Hold holdFile(int fd, bool exclusive)
{
    struct flock range = {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET; // from 0 to the end, however far the file grows
    int result;
    do
        result = ::fcntl(fd, F_OFD_SETLK, &range);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return Hold::Taken;
    if (errno == EAGAIN || errno == EACCES)
        return Hold::Busy;
    // a kernel without such locks: flock, which it keeps per descriptor as well
    if (errno == EINVAL) {
        do
            result = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
        while (result != 0 && errno == EINTR);
        if (result == 0)
            return Hold::Taken;
        if (errno == EWOULDBLOCK)
            return Hold::Busy;
    }
    return Hold::Failed;
}

TemporaryState removeUnheldFile(int folder, const char* name)
{
    struct stat named;
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TemporaryState::Gone : TemporaryState::Unreached;
    // a FIFO or a device is never opened
    if (!S_ISREG(named.st_mode))
        return TemporaryState::NotAFile;
    const Descriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT ? TemporaryState::Gone
            : errno == ELOOP   ? TemporaryState::NotAFile
                               : TemporaryState::Unreached;
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0)
        return TemporaryState::Unreached;
    if (!S_ISREG(opened.st_mode))
        return TemporaryState::NotAFile;
    // a file system without locks: no way to tell a live file, so it stays
    switch (holdFile(fd.get(), false)) {
    case Hold::Taken:
        break;
    case Hold::Busy:
        return TemporaryState::Held;
    case Hold::Failed:
        return TemporaryState::Unreached;
    }
    // Held now, and still under that name: its writer renamed or removed it before it let go,
    // or made it after we looked (it then finds the name gone once it holds it, and tries another).
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TemporaryState::Gone : TemporaryState::Unreached;
    if (!sameFile(named, opened))
        return TemporaryState::Held;
    if (::unlinkat(folder, name, 0) != 0)
        return errno == ENOENT ? TemporaryState::Gone : TemporaryState::Unreached;
    return TemporaryState::Removed;
}

TemporaryState removeUnheldFile(const String& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == String::npos)
        return TemporaryState::NotAFile;
    const String folderPath = slash == 0 ? String("/") : path.substr(0, slash);
    const Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (folder.get() < 0)
        return TemporaryState::Unreached;
    return removeUnheldFile(folder.get(), path.c_str() + slash + 1);
}

HeldTemporaryFile::~HeldTemporaryFile() { release(); }

bool HeldTemporaryFile::make(const String& folder, const String& targetName, int mode, TemporaryFilesRecord* record)
{
    release();
    std::random_device random;
    int error = EEXIST;
    for (int tries = 0; tries < 100 && (error == EEXIST || error == EWOULDBLOCK); ++tries) {
        const String path = folder + "/" + temporarySiblingName(targetName, static_cast<uint32_t>(random()));
        if (record)
            record->note(path);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        error = errno;
        if (fd >= 0) {
            // A sweep that found the file before the hold may hold it now, or have removed it:
            // then another name. Without locks on this file system it goes on unheld, and no
            // sweep removes it there.
            const bool held = holdFile(fd, true) != Hold::Busy;
            struct stat opened;
            struct stat named;
            if (held && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(opened, named)) {
                m_path = path;
                m_fd = fd;
                m_record = record;
                return true;
            }
            ::close(fd);
            error = EWOULDBLOCK;
        }
        if (record)
            record->forget(path);
    }
    errno = error;
    return false;
}

void HeldTemporaryFile::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_record)
        m_record->forget(m_path);
    m_record = nullptr;
    m_path.clear();
}

TemporaryFilesRecord::TemporaryFilesRecord(FolderItem (*file)())
    : m_file(file)
{ }

void TemporaryFilesRecord::note(const String& path)
{
    m_writing.push_back(path);
    write();
}

void TemporaryFilesRecord::forget(const String& path)
{
    const auto at = std::find(m_writing.begin(), m_writing.end(), path);
    if (at != m_writing.end())
        m_writing.erase(at);
    write();
}

namespace {
// An absolute path to a file of the program's own temporary name, and nothing else, whatever
// the record holds.
bool ownTemporaryPath(const String& path)
{
    const std::size_t slash = path.rfind('/');
    return !path.empty() && path[0] == '/' && path.size() < PATH_MAX && isOwnTemporaryName(path.substr(slash + 1));
}
} // namespace

int TemporaryFilesRecord::sweep()
{
    const FolderItem record = file();
    m_left.clear();
    m_leftFrom = record.NativePath();
    m_refused = false;
    m_ours = false;
    if (!record.Present())
        return 0;
    // at most the entries kept plus those being written, each path under PATH_MAX
    constexpr int64_t kRecordBytes = 1024 * 1024;
    auto in = record.OpenOwnTextFile(kRecordBytes);
    // not a record of ours: left as it is, with whatever it names
    if (!in) {
        refuse(record);
        return 0;
    }
    m_ours = true;
    const std::string paths = in->ReadAll();
    int removed = 0;
    std::unordered_set<String> kept;
    std::size_t at = 0;
    for (std::size_t end; (end = paths.find('\0', at)) != std::string::npos; at = end + 1) {
        const String path = paths.substr(at, end - at);
        // what this run writes is noted anyway
        if (!ownTemporaryPath(path) || kept.count(path) ||
            std::find(m_writing.begin(), m_writing.end(), path) != m_writing.end())
            continue;
        switch (removeUnheldFile(path)) {
        case TemporaryState::Removed:
            ++removed;
            break;
        case TemporaryState::Gone:
        case TemporaryState::NotAFile:
            break;
        case TemporaryState::Held:
        case TemporaryState::Unreached:
            // for a later start: the disk may come back, the writer end
            kept.insert(path);
            m_left.push_back(path);
            break;
        }
    }
    if (m_left.size() > kMaxLeft)
        m_left.erase(m_left.begin(), m_left.end() - static_cast<std::ptrdiff_t>(kMaxLeft));
    write();
    return removed;
}

// One path after the other, each ended by a NUL byte, which no path holds. Nothing to name:
// no record.
void TemporaryFilesRecord::refuse(const FolderItem& record)
{
    if (!m_refused)
        System::Log(1003, "Not a record of unfinished files, left as it is: " + record.NativePath());
    m_refused = true;
}

void TemporaryFilesRecord::write()
{
    const FolderItem record = file();
    if (!record.IsValid())
        return;
    // a record of another place (another settings folder) starts afresh
    if (m_leftFrom != record.NativePath()) {
        m_left.clear();
        m_leftFrom = record.NativePath();
        m_refused = false;
        m_ours = false;
    }
    if (m_refused)
        return;
    // what this run neither read nor wrote, other than a plain file, is none of its own
    struct stat st;
    if (!m_ours && ::lstat(record.NativePath().c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        refuse(record);
        return;
    }
    std::string paths;
    for (const String& path : m_left) {
        if (std::find(m_writing.begin(), m_writing.end(), path) == m_writing.end())
            paths += path + '\0';
    }
    for (const String& path : m_writing)
        paths += path + '\0';
    if (paths.empty()) {
        if (m_ours && record.Present() && !record.Delete())
            System::Log(1003, "The record of unfinished files could not be removed: " + record.NativePath());
        m_ours = false;
        return;
    }
    bool written = false;
    if (auto out = record.CreateOwnTextFile()) {
        out->Write(paths);
        written = out->Close();
    }
    m_ours = m_ours || written;
    // the writing goes on: only what a kill would leave could not be found by the next start
    if (!written)
        System::Log(1003, "The record of unfinished files could not be written: " + record.NativePath());
}

} // namespace fw
