// The framework's runtime as a program's main runs it, held at one stage of its life, for the
// tests of what the termination signals do there. STAGE is one of
//   start     the start-up does not return (as one stuck opening a FIFO does)
//   box       a quit waits on a box (its window's close handler shows one)
//   own-box   the same, the program quitting of its own accord
//   teardown  the teardown does not return
//   after     the runtime has ended and the process goes on
// It prints "ready" once its event loop runs and "held" once it is held.
// Usage: lunavelt_signal_program STAGE

#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/System.h"
#include "framework/Window.h"

#include <cstdio>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
    const std::string stage = argc == 2 ? argv[1] : "";
    if (stage != "start" && stage != "box" && stage != "own-box" && stage != "teardown" && stage != "after") {
        std::fprintf(stderr, "usage: %s start|box|own-box|teardown|after\n", argv[0]);
        return 2;
    }
    {
        fw::Runtime runtime(argc, argv);
        const int code = runtime.Run([&stage] {
            new fw::Application; // ends with the runtime
            if (stage == "start")
                hold();
            if (stage == "box" || stage == "own-box")
                fw::implicitInstance<BoxOnClose>();
            if (stage == "teardown")
                fw::Application::addEndHook(hold);
            fw::later([&stage] {
                say("ready");
                if (stage != "box")
                    fw::Application::instance()->Quit(0);
            });
        });
        if (stage != "after")
            return code;
    }
    hold();
}
