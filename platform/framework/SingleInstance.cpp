#include "framework/SingleInstance.h"

#include "framework/FolderItem.h"
#include "framework/System.h"
#include "framework/TemporaryFiles.h"

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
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

enum class Knock { Answered, NoFile, Stale, Foreign, Failed };

// A folder only its owner, this user, may enter: no one else can place a socket there.
bool privateFolder(const String& path)
{
    struct stat st;
    return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The user's runtime folder; else a folder of the user's own in the temporary folder. "" when
// neither is private (another user made the second first).
String socketFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && privateFolder(runtime))
        return runtime;
    const String own = SpecialFolder::Temporary().NativePath() + "/Lunavelt-" + std::to_string(::geteuid());
    ::mkdir(own.c_str(), S_IRWXU);
    return privateFolder(own) ? own : String();
}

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
        // only a program of this user may be told, and may stop this start
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            result = Knock::Foreign;
        } else {
            static const char kShow[] = "show\n";
            (void)::send(fd, kShow, sizeof kShow - 1, MSG_NOSIGNAL);
        }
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
    const auto slash = path.rfind('/');
    if (slash == String::npos)
        return -1;
    String folder = path.substr(0, slash) + "/.Lunavelt-XXXXXX";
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
    const String folder = socketFolder();
    if (folder.empty())
        return String();
    // a short name: socket paths have a length limit
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1);
    return folder + "/Lunavelt-" + hash.toHex().left(16).toStdString();
}

String SingleInstance::lockPath(const String& key) { return key + "/.Lunavelt.lock"; }

String SingleInstance::alreadyOpenMessage()
{
    return interfaceInFrench() ? "Lunavelt est déjà ouvert." : "Lunavelt is already open.";
}

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    m_notifier.reset();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // lets the lock go; the file stays, so no later start races its removal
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
    // The lock in the settings folder says whether a program of this key runs, whatever the
    // socket can do: with no socket to be had, a second program would write over the first's
    // settings and favourites.
    m_told = false;
    // no settings folder (no home): nothing of the key to keep, and its lock would go at the
    // root or in the working folder
    if (key.empty() || key[0] != '/' || key == "/")
        return true;
    m_lockFd = ::open(lockPath(key).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    const bool anotherRuns = m_lockFd >= 0 && holdFile(m_lockFd, true) == Hold::Busy;
    const String path = socketPath(key);
    struct stat placed;
    int fd = -1;
    // a program that holds the lock may be a moment from listening
    const int attempts = anotherRuns ? 10 : 2;
    for (int attempt = 0; attempt < attempts && fd < 0; ++attempt) {
        switch (knock(path)) {
        case Knock::Answered:
            m_told = true;
            return false;
        case Knock::Stale:
        case Knock::Foreign:
            // in the user's own folder, only a program that died, or not the user's, was there
            ::unlink(path.c_str());
            break;
        case Knock::NoFile:
        case Knock::Failed:
            break;
        }
        if (anotherRuns) {
            ::usleep(100 * 1000);
            continue;
        }
        fd = listenAt(path, placed);
    }
    if (anotherRuns)
        return false; // running, and out of reach: the caller says so
    if (fd < 0)
        return true; // no socket to be had: the lock alone keeps the key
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
