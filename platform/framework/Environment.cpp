#include "framework/Environment.h"

#include "framework/FolderItem.h"
#include "framework/SystemFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

// The engine's sandbox needs user namespaces and refuses to run as root.
bool sandboxCanRun()
{
    if (::geteuid() == 0)
        return false;
    const std::string clone = readSystemFile("/proc/sys/kernel/unprivileged_userns_clone");
    if (!clone.empty() && clone[0] == '0')
        return false;
    const std::string most = readSystemFile("/proc/sys/user/max_user_namespaces");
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
