#include "fuzz/FuzzProgram.h"

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "support/ProgramHarness.h"
#include "support/SettingsFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace fuzzprogram {

namespace {
std::vector<std::string> g_messages;
}

void startOnce(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // kept for the whole run: the fuzzer exits without returning here
    static QApplication* app = new QApplication(*argc, *argv);
    QApplication::setQuitOnLastWindowClosed(false);
    (void)app;
    char pattern[] = "/tmp/lunavelt-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || !harness::prepare(pattern, &g_messages, nullptr)) {
        std::fprintf(stderr, "cannot prepare the program under %s\n", pattern);
        std::abort();
    }
    const std::string prefs = std::string(pattern) + "/home/.config/" + kSettingsFileName;
    const std::string settings = bytesOf({.launchCheck = "update", .language = "French"});
    writeFile(prefs, reinterpret_cast<const uint8_t*>(settings.data()), settings.size());
    harness::start();
    harness::pumpUntil([] { return Mainwin()->Visible(); }, 2000);
    if (!Mainwin()->Visible()) {
        std::fprintf(stderr, "the main window did not open\n");
        std::abort();
    }
    // The fuzzer ends the process with exit, when Qt's own globals may already be gone: only
    // the application's end runs then (fades, transitions and toolbar items let go), no window
    // is torn down.
    std::atexit([] { fw::Application::runEndHooks(); });
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_messages.clear();
}

} // namespace fuzzprogram
