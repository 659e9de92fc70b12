// The framework's runtime as a program's main runs it, held at one stage of its life, for the
// tests of what the termination signals do there. STAGE is one of
//   start     the start-up does not return (as one stuck opening a FIFO does)
//   box       a quit waits on a box (its window's close handler shows one)
//   own-box   the same, the program quitting of its own accord
//   teardown  the teardown does not return
//   teardown-box  the teardown waits on a box (a failed save that says so)
//   after     the runtime has ended and the process goes on
//   run       nothing holds it: a quit ends it, its window writing "saved" in $HOME as it closes
//   slow-teardown  the same, with a teardown that takes a second and a half (a busy machine)
//   decoding  a picture decodes that would take minutes: its window waits for a signal
//   decoding-quit  the same, the program quitting of its own accord
// It prints "ready" once its event loop runs (for decoding, once the decode has started) and
// "held" once it is held.
// Usage: lunavelt_signal_program STAGE

#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/PictureView.h"
#include "framework/System.h"
#include "framework/Window.h"
#include "support/ProgressiveJpeg.h"

#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

void say(const char* word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

[[noreturn]] void hold()
{
    say("held");
    for (;;)
        ::pause();
}

// a save at quit that failed, and the box that says so, which nobody answers
class BoxOnClose : public fw::Window {
protected:
    void Event_Close() override
    {
        say("held");
        fw::MsgBox("Not saved.");
    }
};

// what a window saves as the program quits
class SavesOnClose : public fw::Window {
protected:
    void Event_Close() override
    {
        const char* home = std::getenv("HOME");
        std::FILE* f = home ? std::fopen((std::string(home) + "/saved").c_str(), "w") : nullptr;
        if (f)
            std::fclose(f);
    }
};

// a picture at the pixel cap whose scans would take minutes, its bounds lifted
class Decoding : public fw::Window {
public:
    Decoding()
    {
        fw::PictureDecode::setLimits({.jpegScans = 1'000'000, .milliseconds = 3'600'000});
        auto* view = new fw::PictureView(frameWidget());
        view->resize(300, 300);
        view->showPicture(progressiveJpeg(4096, 4096, 40'000), 16 * 1024 * 1024, [](bool) { say("decoded"); });
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::string stage = argc == 2 ? argv[1] : "";
    const bool decoding = stage == "decoding" || stage == "decoding-quit";
    const std::string stages[] = {"start", "box", "own-box",       "teardown", "teardown-box",
                                  "after", "run", "slow-teardown", "decoding", "decoding-quit"};
    if (std::find(std::begin(stages), std::end(stages), stage) == std::end(stages)) {
        std::fprintf(stderr,
                     "usage: %s start|box|own-box|teardown|teardown-box|after|run|slow-teardown|decoding|"
                     "decoding-quit\n",
                     argv[0]);
        return 2;
    }
    {
        fw::Runtime runtime(argc, argv);
        const int code = runtime.Run([&stage, decoding] {
            new fw::Application; // ends with the runtime
            if (stage == "start")
                hold();
            if (stage == "box" || stage == "own-box")
                fw::implicitInstance<BoxOnClose>();
            if (stage == "teardown")
                fw::Application::addEndHook(hold);
            if (stage == "teardown-box")
                fw::Application::addEndHook([] {
                    say("held");
                    fw::MsgBox("Not saved.");
                });
            if (stage == "run" || stage == "slow-teardown")
                fw::implicitInstance<SavesOnClose>();
            if (stage == "slow-teardown")
                fw::Application::addEndHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
            if (decoding) {
                fw::implicitInstance<Decoding>();
                auto* started = new QTimer(fw::implicitInstance<Decoding>()->frameWidget());
                QObject::connect(started, &QTimer::timeout, started, [&stage, started] {
                    if (fw::PictureDecode::started() == 0)
                        return;
                    started->stop();
                    say("ready");
                    if (stage == "decoding-quit")
                        fw::Application::instance()->Quit(0);
                });
                started->start(10);
                return;
            }
            fw::later([&stage] {
                say("ready");
                if (stage != "box" && stage != "run" && stage != "slow-teardown")
                    fw::Application::instance()->Quit(0);
            });
        });
        if (stage != "after")
            return code;
    }
    hold();
}
