#pragma once

#include <string>

namespace fw {

// Settles the environment once, as the program starts: the folders' variables
// (SpecialFolder::settleEnvironment), the toolkit's and the web engine's. Call it before any
// thread starts, before the toolkit's application object: a setenv beside a getenv on another
// thread may crash, so nothing sets the environment afterwards; the toolkit, the font
// configuration and the web plug-in only read what was settled here. Later calls do nothing.
void settleEnvironment();

// What the web engine is given in the environment: each an empty string where the variable is
// left as it was. Read from the environment as it is, and from the system (whether the engine's
// sandbox can run here).
struct EngineEnvironment {
    // QTWEBENGINE_DISABLE_SANDBOX
    std::string disableSandbox;
    // QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY
    std::string linuxAccessibility;
    // QTWEBENGINE_CHROMIUM_FLAGS, the user's own first
    std::string chromiumFlags;
    // force_s3tc_enable, which the engine's graphics thread sets as it starts
    std::string forceS3tc;
};
EngineEnvironment engineEnvironment();

} // namespace fw
