#include "framework/FolderItem.h"

#include "framework/Picture.h"
#include "framework/RegularFile.h"
#include "framework/Streams.h"
#include "framework/System.h"
#include "framework/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {
QString q(const String& s) { return QString::fromStdString(s); }
} // namespace

FolderItem::FolderItem(const String& nativePath)
    : m_path(nativePath)
{
    while (m_path.size() > 1 && m_path.back() == '/')
        m_path.pop_back();
}

String FolderItem::Name() const { return QFileInfo(q(m_path)).fileName().toStdString(); }
bool FolderItem::Exists() const { return IsValid() && QFileInfo::exists(q(m_path)); }
bool FolderItem::Present() const
{
    struct stat st;
    return IsValid() && ::lstat(m_path.c_str(), &st) == 0;
}

bool FolderItem::Directory() const { return IsValid() && QFileInfo(q(m_path)).isDir(); }
int64_t FolderItem::Length() const { return IsValid() ? QFileInfo(q(m_path)).size() : 0; }

FolderItem FolderItem::Child(const String& name) const
{
    if (!IsValid() || name.empty() || name == "." || name == ".." || name.find('/') != String::npos ||
        name.find('\0') != String::npos)
        return FolderItem();
    return FolderItem(m_path == "/" ? "/" + name : m_path + "/" + name);
}

FolderItem FolderItem::Parent() const
{
    if (!IsValid() || m_path == "/")
        return FolderItem();
    const auto slash = m_path.rfind('/');
    if (slash == String::npos)
        return FolderItem(QDir::currentPath().toStdString());
    return FolderItem(slash == 0 ? "/" : m_path.substr(0, slash));
}

bool FolderItem::CreateAsFolder() const { return IsValid() && QDir().mkdir(q(m_path)); }

bool FolderItem::Delete() const
{
    if (!IsValid())
        return false;
    if (Directory())
        return QDir().rmdir(q(m_path));
    return QFile::remove(q(m_path));
}

namespace {
// A file that is there but refused is worth a line in the log: the program goes on without it.
void noteRefusal(const String& path, RegularFile::Refusal why)
{
    if (why != RegularFile::Refusal::Missing)
        System::Log(1003, "Not read (" + String(refusalText(why)) + "): " + path);
}
} // namespace

std::unique_ptr<BinaryStream> FolderItem::CreateBinaryFile(const String&) const
{
    if (!IsValid())
        return nullptr;
    std::unique_ptr<QSaveFile> f = makeSaveFile(q(m_path));
    if (!f || !f->open(QIODevice::WriteOnly))
        return nullptr;
    return BinaryStream::fromDevice(std::move(f), true);
}

namespace {
std::unique_ptr<BinaryStream> openBinary(const String& path, bool readWrite, int64_t maxBytes, RegularFile::Links links,
                                         RegularFile::Refusal* why = nullptr)
{
    RegularFile file = RegularFile::open(path, maxBytes, readWrite, links);
    if (why)
        *why = file.refusal();
    if (!file) {
        noteRefusal(path, file.refusal());
        return nullptr;
    }
    auto f = std::make_unique<QFile>();
    if (!f->open(file.fd(), readWrite ? QIODevice::ReadWrite : QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return nullptr;
    (void)file.release(); // the QFile closes it now
    return BinaryStream::fromDevice(std::move(f), false);
}

std::unique_ptr<TextInputStream> openText(const String& path, int64_t maxBytes, RegularFile::Links links,
                                          RegularFile::Refusal* why = nullptr)
{
    std::string bytes;
    RegularFile::Refusal refusal = RegularFile::Refusal::None;
    const bool read = readRegularFile(path, maxBytes, bytes, &refusal, links);
    if (why)
        *why = refusal;
    if (!read) {
        noteRefusal(path, refusal);
        return nullptr;
    }
    return TextInputStream::fromBytes(std::move(bytes));
}

// Where a write of one of the program's own files goes: the name itself, or with
// ToRegularFile the end of a link there that leads to a file its reader takes, or to none yet.
// A link to anything else (a folder, a device, /proc, a file refused as too large or
// unreadable) is never written through: the name itself is replaced.
String ownWriteTarget(const String& path, RegularFile::Links links, int64_t maxBytes)
{
    if (links != RegularFile::Links::ToRegularFile)
        return path;
    const std::optional<std::string> end = linkEnd(path);
    if (!end)
        return path;
    const RegularFile target = RegularFile::open(*end, maxBytes, false, RegularFile::Links::ToRegularFile);
    return target || target.refusal() == RegularFile::Refusal::Missing ? *end : path;
}

// The writer of one of the program's own files. A plain file this user may write, or no file,
// is replaced as any other; anything else at the name (a link, FIFO, device, a file without
// write permission) is replaced by a rename onto the name, which never reaches past it.
std::unique_ptr<QFileDevice> ownWriter(const String& path)
{
    struct stat st;
    const bool present = ::lstat(path.c_str(), &st) == 0;
    if (present && S_ISDIR(st.st_mode))
        return nullptr;
    if (!present || (S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) == 0)) {
        std::unique_ptr<QSaveFile> f = makeSaveFile(q(path));
        if (!f || !f->open(QIODevice::WriteOnly))
            return nullptr;
        return f;
    }
    return openNameReplacingFile(path);
}
} // namespace

std::unique_ptr<BinaryStream> FolderItem::OpenAsBinaryFile(bool readWrite, int64_t maxBytes) const
{
    return IsValid() ? openBinary(m_path, readWrite, maxBytes, RegularFile::Links::Follow) : nullptr;
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile(int64_t maxBytes) const
{
    return IsValid() ? openText(m_path, maxBytes, RegularFile::Links::Follow) : nullptr;
}

std::unique_ptr<BinaryStream> FolderItem::OpenOwnBinaryFile(int64_t maxBytes, RegularFile::Links links,
                                                            RegularFile::Refusal* why) const
{
    return IsValid() ? openBinary(m_path, false, maxBytes, links, why) : nullptr;
}

std::unique_ptr<TextInputStream> FolderItem::OpenOwnTextFile(int64_t maxBytes, RegularFile::Links links,
                                                             RegularFile::Refusal* why) const
{
    return IsValid() ? openText(m_path, maxBytes, links, why) : nullptr;
}

std::unique_ptr<BinaryStream> FolderItem::CreateOwnBinaryFile(RegularFile::Links links, int64_t maxBytes) const
{
    std::unique_ptr<QFileDevice> f = IsValid() ? ownWriter(ownWriteTarget(m_path, links, maxBytes)) : nullptr;
    return f ? BinaryStream::fromDevice(std::move(f), true) : nullptr;
}

std::unique_ptr<TextOutputStream> FolderItem::CreateOwnTextFile(RegularFile::Links links, int64_t maxBytes) const
{
    std::unique_ptr<QFileDevice> f = IsValid() ? ownWriter(ownWriteTarget(m_path, links, maxBytes)) : nullptr;
    return f ? TextOutputStream::fromDevice(std::move(f)) : nullptr;
}

FolderItem FolderItem::OwnFileWrittenAt(int64_t maxBytes) const
{
    return IsValid() ? FolderItem(ownWriteTarget(m_path, RegularFile::Links::ToRegularFile, maxBytes)) : FolderItem();
}

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile() const
{
    if (!IsValid())
        return nullptr;
    std::unique_ptr<QSaveFile> f = makeSaveFile(q(m_path));
    if (!f || !f->open(QIODevice::WriteOnly))
        return nullptr;
    return TextOutputStream::fromDevice(std::move(f));
}

std::shared_ptr<Picture> FolderItem::OpenAsPicture() const
{
    if (!IsValid() || !Exists() || Directory())
        return nullptr;
    return Picture::Open(m_path);
}

namespace {
std::function<bool(const String&)>& writeableHook()
{
    static std::function<bool(const String&)> hook;
    return hook;
}
} // namespace

bool FolderItem::IsWriteable() const
{
    if (!IsValid())
        return false;
    if (writeableHook())
        return writeableHook()(m_path);
    return ::access(m_path.c_str(), W_OK | X_OK) == 0;
}

void FolderItem::setWriteableHook(std::function<bool(const String&)> hook) { writeableHook() = std::move(hook); }

namespace {
constexpr const char* kTempMark = ".lunavelt-";
constexpr const char* kTempEnd = ".tmp";

bool isAlnum(const String& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}
} // namespace

String temporarySiblingName(const String& targetName, uint32_t random)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%s%08x%s", kTempMark, random, kTempEnd);
    // room for the suffix within a file name's 255 bytes
    return "." + textTruncateBytes(targetName, 200) + suffix;
}

bool isOwnTemporaryName(const String& name)
{
    const std::size_t tail = std::strlen(kTempMark) + 8 + std::strlen(kTempEnd);
    if (name.size() < 2 + tail || name[0] != '.')
        return false;
    const String end = name.substr(name.size() - tail);
    return end.compare(0, std::strlen(kTempMark), kTempMark) == 0 && end.compare(end.size() - 4, 4, kTempEnd) == 0 &&
        isAlnum(end.substr(std::strlen(kTempMark), 8));
}

int removeStaleTemporaryFiles(const FolderItem& folder, const std::vector<String>& savedNames)
{
    if (!folder.IsValid())
        return 0;
    const int fd = ::open(folder.NativePath().c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // the listing takes a descriptor of its own, so the removals go by the one it reads
    const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        ::close(fd);
        return 0;
    }
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const String name = entry->d_name;
        bool own = isOwnTemporaryName(name);
        for (const String& saved : savedNames)
            own = own ||
                (name.size() == saved.size() + 7 && name.compare(0, saved.size() + 1, saved + ".") == 0 &&
                 isAlnum(name.substr(saved.size() + 1)));
        // what another program, or another run of this one, is writing is held and stays
        if (own && removeUnheldFile(fd, name.c_str()) == TemporaryState::Removed)
            ++removed;
    }
    ::closedir(dir);
    ::close(fd);
    return removed;
}

String numberedName(const String& name, int n)
{
    if (n <= 1)
        return name;
    const std::size_t dot = name.rfind('.');
    // a leading dot names a hidden file, not an extension
    const bool hasExtension = dot != String::npos && dot > 0;
    const String base = hasExtension ? name.substr(0, dot) : name;
    const String extension = hasExtension ? name.substr(dot) : String();
    const String number = " " + std::to_string(n);
    // within a file name's 255 bytes: the base gives way, the number and extension stay
    const std::size_t room = 255 > number.size() + extension.size() ? 255 - number.size() - extension.size() : 0;
    return textTruncateBytes(base, room) + number + extension;
}

namespace {

// rename() that fails with EEXIST rather than replace a file. Where the file system cannot
// say so in one call, a hard link claims the name; where it has none, the name is looked at
// first (a file made in between would then be lost, which no other way avoids).
int renameNoReplace(const String& from, const String& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST || (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK))
        return errno;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

String moveToFreeName(const String& from, const String& folder, const String& name)
{
    // enough for any folder a person fills by hand; past it the folder is said to be unwritable
    constexpr int kTries = 10000;
    for (int n = 1; n <= kTries; ++n) {
        const String to = folder + "/" + numberedName(name, n);
        const int error = renameNoReplace(from, to);
        if (error == 0)
            return to;
        if (error != EEXIST) {
            errno = error;
            return String();
        }
    }
    errno = EEXIST;
    return String();
}

namespace {

std::optional<String> g_accountHome; // for tests: what the password database says

// A folder the program may write below: named by an absolute path, and not the root itself
// (HOME=/ would put the settings at /.config). A relative path names something below whatever
// folder the program was started from, and the base-directory rules say to ignore it.
bool counts(const char* path)
{
    if (!path || path[0] != '/')
        return false;
    QString clean = QDir::cleanPath(QString::fromLocal8Bit(path));
    // the root's ".." is the root: "/.." and "/../.." name it too, and cleanPath keeps them
    while (clean.startsWith(QLatin1String("/..")) && (clean.size() == 3 || clean[3] == u'/'))
        clean.remove(0, 3);
    return !clean.isEmpty() && clean != QLatin1String("/");
}

String accountHome()
{
    if (g_accountHome)
        return *g_accountHome;
    // getpwuid_r: another thread may look an account up meanwhile
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return String();
    return found->pw_dir ? String(found->pw_dir) : String();
}

// The folder an XDG variable names, else its default below the home; made when missing, as it
// always is on the desktop the program came from.
FolderItem xdgFolder(const char* variable, const char* belowHome)
{
    const char* xdg = std::getenv(variable);
    String path;
    if (counts(xdg))
        path = xdg;
    else if (const String home = SpecialFolder::Home(); !home.empty())
        path = home + belowHome;
    else
        return FolderItem();
    QDir().mkpath(q(path));
    return FolderItem(path);
}

} // namespace

FolderItem SpecialFolder::ApplicationData() { return xdgFolder("XDG_DATA_HOME", "/.local/share"); }

FolderItem SpecialFolder::Preferences() { return xdgFolder("XDG_CONFIG_HOME", "/.config"); }

FolderItem SpecialFolder::Desktop()
{
    const String home = Home();
    if (home.empty())
        return FolderItem();
    // the user may have moved it (user-dirs.dirs): the toolkit knows where, as long as the
    // environment it reads says what these folders say
    QString path;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (const char* set = std::getenv("HOME"); set && home == set && (!config || !*config || counts(config)))
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return FolderItem(counts(path.toLocal8Bit().constData()) ? path.toStdString() : home + "/Desktop");
}

FolderItem SpecialFolder::Temporary()
{
    const char* tmp = std::getenv("TMPDIR");
    return FolderItem(counts(tmp) ? String(tmp) : String("/tmp"));
}

String SpecialFolder::Home()
{
    if (const char* home = std::getenv("HOME"); counts(home))
        return home;
    const String account = accountHome();
    return counts(account.c_str()) ? account : String();
}

void SpecialFolder::settleEnvironment()
{
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        if (const char* value = std::getenv(name); value && !counts(value))
            ::unsetenv(name);
    }
    const String home = Home();
    const char* set = std::getenv("HOME");
    if (!home.empty() && (!set || home != set))
        ::setenv("HOME", home.c_str(), 1);
    else if (home.empty() && set)
        ::unsetenv("HOME");
}

void SpecialFolder::setAccountHome(std::optional<String> home) { g_accountHome = std::move(home); }

FolderItem SpecialFolder::Caches() { return xdgFolder("XDG_CACHE_HOME", "/.cache"); }

} // namespace fw
