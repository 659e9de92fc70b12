#include "framework/Application.h"
#include "framework/Picture.h"
#include "framework/Timer.h"
#include "framework/Window.h"
#include "support/EventPump.h"
#include "support/ShowCounter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <map>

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

namespace {

class Passing : public fw::Window {
protected:
    void Layout() override { setSize(200, 80); }
};

struct Shown {
    int splash = -1;
    int passing = -1;
    bool splashOnScreen = false;
};
Shown g_shownAtMainOpen;
ShowCounter* g_shows = nullptr;

class CountingMain : public fw::Window {
protected:
    void Layout() override { setSize(300, 200); }
    void Event_Open() override
    {
        auto* splash = static_cast<Splash*>(fw::Window::liveInstance(typeid(Splash)));
        auto* passing = static_cast<Passing*>(fw::Window::liveInstance(typeid(Passing)));
        g_shownAtMainOpen = {g_shows->shows(splash), g_shows->shows(passing), splash->isOnScreen()};
    }
};

} // namespace

// The Open event shows the splash and a window it hides again at once (the start-up update
// check): only the splash is shown when the event is over, before the start-up windows open;
// the other is never shown, so its first frame is never drawn.
TEST(Splash, AWindowHiddenAgainInTheOpenEventIsNeverShown)
{
    g_shownAtMainOpen = {};
    ShowCounter shows;
    g_shows = &shows;
    {
        SplashApp app;
        CountingMain* main = fw::implicitInstance<CountingMain>();
        Splash* splash = nullptr;
        Passing* passing = nullptr;
        app.open = [&] {
            splash = fw::implicitInstance<Splash>();
            splash->Show();
            passing = fw::implicitInstance<Passing>();
            passing->Show();
            passing->setVisible(false);
        };
        app.start();

        EXPECT_EQ(g_shownAtMainOpen.passing, 0) << "the window hidden again was shown";
        EXPECT_EQ(g_shownAtMainOpen.splash, 1);
        EXPECT_TRUE(g_shownAtMainOpen.splashOnScreen);
        harness::processEvents();
        EXPECT_EQ(shows.shows(passing), 0);
        EXPECT_FALSE(passing->isOnScreen());
        passing->Show();
        EXPECT_TRUE(passing->isOnScreen()) << "a show after the Open event is not held";
        EXPECT_EQ(shows.shows(passing), 1);
        passing->Close();
        splash->Close();
        main->Close();
        EXPECT_TRUE(harness::pumpUntil([] { return fw::Window::liveInstance(typeid(CountingMain)) == nullptr; }));
        harness::processEvents();
    }
    g_shows = nullptr;
}
