#include "framework/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fw {

namespace {

// The kernel's own views (processes, devices, settings): their files are "regular" and sized 0,
// yet read without end or change the system when written.
bool onKernelFileSystem(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case 0x62656570: // configfs, which the system's headers do not name
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
        return true;
    default:
        return false;
    }
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::optional<std::string> linkEnd(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    // as deep as the system itself follows links (its ELOOP)
    constexpr int kMaxLinks = 40;
    std::string at = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (links == 0)
                return std::nullopt;
            const std::size_t slash = at.rfind('/');
            const std::string name = slash == std::string::npos ? at : at.substr(slash + 1);
            // "x/", "." or "..": what the open finds there, a folder or nothing, decides
            if (name.empty() || name == "." || name == "..")
                return at;
            const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(folderOf(at).c_str(), nullptr),
                                                                     &std::free);
            // no folder there: the open finds nothing
            if (!folder)
                return at;
            const std::string real = folder.get();
            return (real == "/" ? real : real + "/") + name;
        }
        // a byte more than the link says it holds: a link changed meanwhile is not cut
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return std::nullopt;
        target.resize(static_cast<std::size_t>(n));
        at = target[0] == '/' ? target : folderOf(at) + "/" + target;
    }
    return std::nullopt;
}

RegularFile RegularFile::open(const std::string& path, int64_t maxBytes, bool readWrite, Links links)
{
    RegularFile file;
    if (path.empty() || path.find('\0') != std::string::npos)
        return file;
    if (links == Links::ToRegularFile) {
        // followed once, here; the file at its end is opened by name, never through a link
        // put there meanwhile
        const std::optional<std::string> end = linkEnd(path);
        file = open(end.value_or(path), maxBytes, readWrite, Links::Refuse);
        if (file && onKernelFileSystem(file.fd())) {
            file = RegularFile();
            file.m_refusal = Refusal::NotRegular;
        } else if (!file && file.m_refusal == Refusal::Missing) {
            // nothing there yet, in a folder of the kernel's (a link to /proc/self/fd/N of a
            // pipe names one): no file of the user's can be made there
            const int folder = ::open(folderOf(end.value_or(path)).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                if (onKernelFileSystem(folder))
                    file.m_refusal = Refusal::NotRegular;
                ::close(folder);
            }
        }
        return file;
    }
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; it changes nothing
    // for a regular file
    const int fd = ::open(path.c_str(),
                          (readWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                              (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const int error = errno;
        file.m_refusal = error == ENOENT || error == ENOTDIR ? Refusal::Missing
            // ELOOP: a link refused, or links that lead round in a loop
            : error == EISDIR || error == ENXIO || error == ELOOP ? Refusal::NotRegular
                                                                  : Refusal::Unreadable;
        errno = error;
        return file;
    }
    // what was opened, not what the path named a moment before
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        file.m_refusal = Refusal::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        file.m_refusal = Refusal::NotRegular;
    } else if (st.st_size > maxBytes) {
        file.m_refusal = Refusal::TooLarge;
    } else {
        file.m_fd = fd;
        file.m_size = st.st_size;
        file.m_refusal = Refusal::None;
        return file;
    }
    ::close(fd);
    return file;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
    , m_refusal(other.m_refusal)
{ }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_refusal = other.m_refusal;
    }
    return *this;
}

int RegularFile::release() { return std::exchange(m_fd, -1); }

int64_t RegularFile::readInto(char* into, std::size_t n) const
{
    if (m_fd < 0)
        return -1;
    std::size_t got = 0;
    // each turn reads at least a byte or ends the loop
    while (got < n) {
        const ssize_t r = ::pread(m_fd, into + got, n - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<int64_t>(got);
}

bool readRegularFile(const std::string& path, int64_t maxBytes, std::string& bytes, RegularFile::Refusal* why,
                     RegularFile::Links links)
{
    bytes.clear();
    const RegularFile file = RegularFile::open(path, maxBytes, false, links);
    if (why)
        *why = file.refusal();
    if (!file)
        return false;
    bytes.resize(static_cast<std::size_t>(file.size()));
    const int64_t got = file.readInto(bytes.data(), bytes.size());
    if (got < 0) {
        bytes.clear();
        if (why)
            *why = RegularFile::Refusal::Unreadable;
        return false;
    }
    // a file cut meanwhile gives what it still holds
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

const char* refusalText(RegularFile::Refusal refusal)
{
    switch (refusal) {
    case RegularFile::Refusal::None:
        return "read";
    case RegularFile::Refusal::Missing:
        return "missing";
    case RegularFile::Refusal::NotRegular:
        return "not a regular file";
    case RegularFile::Refusal::TooLarge:
        return "larger than such a file can be";
    case RegularFile::Refusal::Unreadable:
        return "unreadable";
    }
    return "unreadable";
}

} // namespace fw
