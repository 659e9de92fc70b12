/*
 * Resolves each server setting from a non-empty environment variable first, then from a non-empty
 * key in Resources/server.ini, then from a built-in fallback. The file is parsed on the first
 * lookup that reaches it and kept until reload clears it.
 */
#include "shell/ServerSettings.h"

#include "framework/AddressGuard.h"
#include "framework/Application.h"
#include "framework/FolderItem.h"
#include "framework/Streams.h"

#include <cstdlib>
#include <map>

namespace {

struct Values {
    bool loaded = false;
    std::map<fw::String, fw::String> keys;
};

Values& values()
{
    static Values v;
    return v;
}

fw::String trim(const fw::String& s)
{
    const auto a = s.find_first_not_of(" \t");
    if (a == fw::String::npos)
        return fw::String();
    const auto b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

void load()
{
    Values& v = values();
    if (v.loaded)
        return;
    // Set before any early return, so a missing Application or file is not retried on every
    // lookup; only reload starts over.
    v.loaded = true;
    fw::Application* app = fw::Application::instance();
    if (!app)
        return;
    const fw::FolderItem file = app->ExecutableFile().Parent().Parent().Child("Resources").Child("server.ini");
    // a few lines of keys and values
    constexpr int64_t kServerSettingsBytes = 64 * 1024;
    auto in = file.OpenAsTextFile(kServerSettingsBytes);
    if (!in)
        return;
    while (!in->EOF_()) {
        const fw::String line = in->ReadLine();
        if (line.empty() || line[0] == '#')
            continue;
        const auto eq = line.find('=');
        if (eq == fw::String::npos)
            continue;
        v.keys[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
}

fw::String setting(const char* env, const char* key, const fw::String& fallback)
{
    if (const char* e = std::getenv(env); e && *e)
        return e;
    load();
    auto it = values().keys.find(key);
    // An empty value in the file counts as absent, so the fallback applies.
    return it != values().keys.end() && !it->second.empty() ? it->second : fallback;
}

} // namespace

namespace ServerSettings {

fw::String webServer()
{
    fw::String s = setting("LUNAVELT_WEB_SERVER", "web", "http://www.tallowmarch.example");
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

fw::String webURL(const fw::String& path) { return webServer() + path; }

bool webServerIsPublic() { return !fw::AddressGuard::namesLocalServer(webServer()); }

fw::String partnerSite() { return setting("LUNAVELT_PARTNER_SITE", "partner", "http://www.pimtessaro.example"); }
fw::String outsideSite() { return setting("LUNAVELT_OUTSIDE_SITE", "outside", "http://www.freewarecorner.example"); }

fw::String mailHost() { return setting("LUNAVELT_MAIL_HOST", "mail", "mail.tallowmarch.example"); }

int mailPort(int designPort)
{
    const fw::String p = setting("LUNAVELT_MAIL_PORT", "mail_port", "");
    const int port = p.empty() ? 0 : std::atoi(p.c_str());
    // atoi gives 0 for "abc", and "70000" is out of range, so both return designPort.
    return port > 0 && port < 65536 ? port : designPort;
}

fw::String mailPassword() { return setting("LUNAVELT_MAIL_PASSWORD", "mail_password", ""); }

void reload() { values() = Values(); }

} // namespace ServerSettings
