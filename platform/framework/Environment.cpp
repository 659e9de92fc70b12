#include "framework/Environment.h"

#include "framework/FolderItem.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

// A small file of the system's, read whole: a regular file, within a few bytes. Files of /proc
// say they are empty, so their size cannot be read to.
std::string readSmallFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    std::string text;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The engine's sandbox needs user namespaces and refuses to run as root.
bool sandboxCanRun()
{
    if (::geteuid() == 0)
        return false;
    const std::string clone = readSmallFile("/proc/sys/kernel/unprivileged_userns_clone");
    if (!clone.empty() && clone[0] == '0')
        return false;
    const std::string most = readSmallFile("/proc/sys/user/max_user_namespaces");
    return most.empty() || most[0] != '0';
}

bool isSet(const char* name) { return std::getenv(name) != nullptr; }

bool isEmpty(const char* name)
{
    const char* value = std::getenv(name);
    return !value || !*value;
}

// The engine keeps a page's content from screen readers on Linux unless told; the user's own
// setting stands.
std::string engineAccessibility()
{
    return isSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY") ? std::string() : std::string("1");
}

void setIfGiven(const char* name, const std::string& value)
{
    if (!value.empty())
        ::setenv(name, value.c_str(), 1);
}

} // namespace

EngineEnvironment engineEnvironment()
{
    EngineEnvironment engine;
    if (!sandboxCanRun() && isEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        engine.disableSandbox = "1";
    engine.linuxAccessibility = engineAccessibility();
    // The engine's own network gets nowhere (every address it would look up or connect to
    // fails), so what the program's request hooks do not see (a preconnect, WebRTC) reaches
    // nothing either.
    std::string flags;
    if (const char* own = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"); own && *own)
        flags = std::string(own) + ' ';
    flags += "--host-resolver-rules=\"MAP * ~NOTFOUND\" --proxy-server=http://proxy.invalid:9"
             " --force-webrtc-ip-handling-policy=disable_non_proxied_udp --disable-background-networking";
    engine.chromiumFlags = flags;
    // The engine's graphics thread sets it for Mesa as it starts, beside the program's threads:
    // set here to what it sets, that setenv only puts a value in the place that holds it.
    engine.forceS3tc = "true";
    return engine;
}

void settleEnvironment()
{
    static bool settled = false;
    if (settled)
        return;
    settled = true;
    SpecialFolder::settleEnvironment();
    // the web views' engine asks for a shared GL context; the program draws with the processor
    // alone, engine included, so no GL stack is loaded at start for it
    if (isEmpty("QT_XCB_GL_INTEGRATION"))
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    const EngineEnvironment engine = engineEnvironment();
    setIfGiven("QTWEBENGINE_DISABLE_SANDBOX", engine.disableSandbox);
    setIfGiven("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", engine.linuxAccessibility);
    setIfGiven("QTWEBENGINE_CHROMIUM_FLAGS", engine.chromiumFlags);
    setIfGiven("force_s3tc_enable", engine.forceS3tc);
}

} // namespace fw
