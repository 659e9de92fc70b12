// The program as its main runs it, on a bundle and home under ROOT (as the harness makes them).
// Once its first window is on screen (the main window, or the welcome assistant when no
// language is known), it prints "shown <ms>", the milliseconds since the home was ready, then
// closes the main window as the user does: what the program holds is saved and it quits.
// For the tests that put odd files where the start reads: the start may hang, so it runs in a
// process of its own.
// Usage: lunavelt_starting_program ROOT

#include "support/ProgramHarness.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/MessageDialog.h"
#include "framework/System.h"
#include "framework/Window.h"
#include "setup/assistantaccueil.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

QElapsedTimer g_since;

bool onScreen(const std::type_info& type)
{
    const fw::Window* w = fw::Window::liveInstance(type);
    return w && w->isOnScreen();
}

void closeOnceShown()
{
    if (!onScreen(typeid(class Mainwin)) && !onScreen(typeid(class assistantaccueil))) {
        QTimer::singleShot(5, closeOnceShown);
        return;
    }
    std::printf("shown %lld\n", static_cast<long long>(g_since.elapsed()));
    std::fflush(stdout);
    Mainwin()->Close();
}

} // namespace

int main(int argc, char** argv)
{
    fw::Runtime runtime(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    if (!harness::prepare(argv[1], nullptr, nullptr))
        return 3;
    // Quit ends the event loop, as in the program
    fw::Application::setQuitHook(nullptr);
    fw::setMsgBoxHook([](const fw::String& m) { std::fprintf(stderr, "message: %s\n", m.c_str()); });
    g_since.start();
    applySavedLanguage();
    return runtime.Run([] {
        _Startup();
        closeOnceShown();
    });
}
