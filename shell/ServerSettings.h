#pragma once

#include "framework/Text.h"

// The maker's hosts. Read from "server.ini" in the bundle's Resources folder, then
// from the environment (LUNAVELT_WEB_SERVER, LUNAVELT_MAIL_HOST, LUNAVELT_MAIL_PORT,
// LUNAVELT_MAIL_PASSWORD), so users and tests can point the program elsewhere.
namespace ServerSettings {

// Base address of the web server, without a trailing slash ("http://host:port").
fw::String webServer();
// The web server's address followed by a path that begins with "/".
fw::String webURL(const fw::String& path);
// The web server lies outside this machine and its network: the catalogue it serves is then
// public content, and what the catalogue names is held to the address guard.
bool webServerIsPublic();
fw::String mailHost();
// Home pages the main window's two click zones open: the partner brand's and an outside site's.
fw::String partnerSite();
fw::String outsideSite();
int mailPort(int designPort);
fw::String mailPassword();
// Forgets what was read (tests change the environment).
void reload();

} // namespace ServerSettings
