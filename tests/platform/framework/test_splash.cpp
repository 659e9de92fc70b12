#include "framework/Application.h"
#include "framework/Picture.h"
#include "framework/Timer.h"
#include "framework/Window.h"
#include "support/EventPump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <functional>

namespace {

int g_splashPaints = 0;
bool g_timerRan = false;

struct Seen {
    int splashPaints = -1;
    bool timerRan = false;
};
Seen g_atMainOpen;

class Splash : public fw::Window {
protected:
    void Layout() override
    {
        setSize(200, 120);
        FrameKind = ModalDialog;
    }
    void Event_Paint(fw::Graphics&) override { ++g_splashPaints; }
};

// The start-up window: its Open handler stands for the long catalogue load.
class Main : public fw::Window {
protected:
    void Layout() override { setSize(300, 200); }
    void Event_Open() override { g_atMainOpen = {g_splashPaints, g_timerRan}; }
};

class SplashApp : public fw::Application {
public:
    std::function<void()> open;
    void Event_Open() override { open(); }
};

} // namespace

// A window the application's Open event shows is painted before the start-up windows open
// (their Open handler blocks the main thread), and no timer runs while the framework waits
// for it to be shown.
TEST(Splash, IsPaintedBeforeTheStartUpWindowsOpenWithoutRunningTimers)
{
    g_splashPaints = 0;
    g_timerRan = false;
    g_atMainOpen = {};
    {
        SplashApp app;
        fw::Timer timer;
        QTimer zero;
        zero.setInterval(0);
        QObject::connect(&zero, &QTimer::timeout, &zero, [] { g_timerRan = true; });
        timer.Action = [] { g_timerRan = true; };
        Main* main = fw::implicitInstance<Main>(); // built during start-up: opens after the Open event
        Splash* splash = nullptr;
        app.open = [&] {
            splash = fw::implicitInstance<Splash>();
            splash->Show();
            timer.setPeriod(1);
            timer.setMode(2);
            zero.start();
        };
        app.start();

        EXPECT_GE(g_atMainOpen.splashPaints, 1) << "the splash was not painted before the start-up window opened";
        EXPECT_FALSE(g_atMainOpen.timerRan) << "a timer ran while the splash was being shown";
        EXPECT_TRUE(harness::pumpUntil([] { return g_timerRan; })) << "timers run again afterwards";
        timer.setMode(0);
        zero.stop();
        splash->Close();
        main->Close();
        EXPECT_TRUE(harness::pumpUntil([] { return fw::Window::liveInstance(typeid(Main)) == nullptr; }));
        harness::processEvents();
    }
}
