#include "framework/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

// A plain Unix socket rather than Qt Network: this runs at every start, and Qt Network pulls
// in a chain of libraries the program does not need until it sends a mail.

namespace fw {

namespace {

// How long a knock may wait on a program that does not answer.
constexpr int kKnockMs = 1000;

bool addressOf(const String& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

int newSocket(int flags = 0) { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0); }

enum class Knock { Answered, NoFile, Stale, Failed };

Knock knock(const String& path)
{
    sockaddr_un addr;
    if (!addressOf(path, addr))
        return Knock::Failed;
    const int fd = newSocket();
    if (fd < 0)
        return Knock::Failed;
    // a program too busy to accept keeps the knock waiting only this long
    timeval tv{kKnockMs / 1000, (kKnockMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    Knock result = Knock::Answered;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // a file nobody listens on is left by a program that died
        result = errno == ENOENT ? Knock::NoFile : errno == ECONNREFUSED ? Knock::Stale : Knock::Failed;
    } else {
        static const char kShow[] = "show\n";
        (void)::send(fd, kShow, sizeof kShow - 1, MSG_NOSIGNAL);
    }
    ::close(fd);
    return result;
}

// A listening socket at path, reachable by its owner only. It is bound in a private folder
// and linked into place, so it is never seen with looser rights, and a name taken meanwhile
// by another start is not overwritten.
int listenAt(const String& path, struct stat& placed)
{
    sockaddr_un addr;
    if (!addressOf(path, addr))
        return -1;
    String folder = QDir::tempPath().toStdString() + "/.Lunavelt-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return -1;
    const String staged = folder + "/s";
    sockaddr_un stagedAddr;
    int fd = addressOf(staged, stagedAddr) ? newSocket(SOCK_NONBLOCK) : -1;
    bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&stagedAddr), sizeof stagedAddr) == 0 &&
        ::chmod(staged.c_str(), S_IRWXU) == 0 && ::listen(fd, 16) == 0 && ::link(staged.c_str(), path.c_str()) == 0;
    ::unlink(staged.c_str());
    ::rmdir(folder.c_str());
    ok = ok && ::stat(path.c_str(), &placed) == 0;
    if (!ok && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

String SingleInstance::socketPath(const String& key)
{
    // a short name: socket paths have a length limit
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1);
    return QDir::tempPath().toStdString() + "/Lunavelt-" + hash.toHex().left(16).toStdString();
}

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    m_notifier.reset();
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // only our own socket: another start may have taken the name since
    struct stat st;
    if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino)
        ::unlink(m_path.c_str());
}

bool SingleInstance::claim(const String& key, std::function<void()> onAnotherStart)
{
    const String path = socketPath(key);
    struct stat placed;
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        switch (knock(path)) {
        case Knock::Answered:
            return false;
        case Knock::Stale:
            ::unlink(path.c_str());
            break;
        case Knock::NoFile:
        case Knock::Failed:
            break;
        }
        fd = listenAt(path, placed);
    }
    if (fd < 0)
        return true; // no way to hold the key: run alone rather than not at all
    m_fd = fd;
    m_path = path;
    m_dev = placed.st_dev;
    m_ino = placed.st_ino;
    m_onAnotherStart = std::move(onAnotherStart);
    m_notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(m_fd), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { acceptAll(); });
    return true;
}

void SingleInstance::acceptAll()
{
    // the knock itself is the message: the later start asks only to be shown
    for (;;) {
        const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0)
            return;
        ::close(peer);
        if (m_onAnotherStart)
            m_onAnotherStart();
    }
}

} // namespace fw
