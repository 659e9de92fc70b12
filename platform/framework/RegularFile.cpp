#include "framework/RegularFile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

RegularFile RegularFile::open(const std::string& path, int64_t maxBytes, bool readWrite, Links links)
{
    RegularFile file;
    if (path.empty() || path.find('\0') != std::string::npos)
        return file;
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
