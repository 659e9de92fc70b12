/*
 * Tests FadeTransition. When constructed over a shown window, it copies the window's content into
 * an overlay lying over that content. Perform sets a counter to the duration in milliseconds and
 * runs a repeating 10 ms timer. Each tick takes 10 off the counter and gives the overlay an
 * opacity of counter/1000, floored at zero; the last tick removes the overlay and releases the
 * fade's hold on itself. The tests drive ticks by hand with CallAction, or let the real timer run
 * under fw::Timer's time scale, and watch the opacity effect's signal to see each value that was
 * reached.
 */
#include "components/FadeTransition.h"
#include "support/ProgramHarness.h"

#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/Lifetimes.h"
#include "framework/Window.h"
#include "kit/Overlay.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// The two colours are far apart, so near tells them apart, and half way between them lies (100, 0,
// 100).
const QColor kBefore(200, 0, 0);
const QColor kAfter(0, 0, 200);

fw::PicturePtr solid(const QColor& c)
{
    auto pic = std::make_shared<fw::Picture>(320, 240);
    pic->image().fill(c);
    pic->touch();
    return pic;
}

class Plain : public fw::Window {
public:
    std::unique_ptr<fw::PushButton> button;
    int clicks = 0;

protected:
    void Layout() override
    {
        setSize(320, 240);
        setTitle("plain");
    }
    void CreateControls() override
    {
        button = std::make_unique<fw::PushButton>(this);
        button->setBounds(40, 40, 120, 30);
        button->setCaption("Under");
        // Counts presses, so the tests can tell whether a click went through the overlay.
        button->Action = [this] { ++clicks; };
    }
};

using harness::processEvents;
using harness::pumpFor;
using harness::pumpUntil;

// Smaller than Plain, so an overlay finds each window by its area.
class Small : public fw::Window {
protected:
    void Layout() override { setSize(200, 150); }
};

// Each opacity the overlay reaches the screen with, in order.
std::shared_ptr<std::vector<float>> watchOpacity(const FadeTransition& fade)
{
    auto seen = std::make_shared<std::vector<float>>();
    // If the overlay's widget carries no opacity effect, nothing is connected, the vector stays
    // empty and the size checks fail. Using effect as the context ends the connection together
    // with the effect.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fade.overlay->widget()->graphicsEffect());
    if (effect)
        QObject::connect(effect, &QGraphicsOpacityEffect::opacityChanged, effect,
                         [seen](qreal o) { seen->push_back(static_cast<float>(o)); });
    return seen;
}

// Ticks the fade by hand, the way its timer would, until it has gone or the limit is reached.
int tickUntilGone(FadeTransition* raw, const std::weak_ptr<FadeTransition>& alive, int limit)
{
    int ticks = 0;
    // alive is checked before every call because the fade may destroy itself inside CallAction,
    // after which raw must not be used. The limit stops a fade that never ends, and the returned
    // count includes the final tick.
    while (!alive.expired() && ticks < limit) {
        raw->CallAction();
        ++ticks;
    }
    return ticks;
}

class Fade : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = new Plain;
        // The token is taken before building, so TearDown can tell whether the window has already
        // gone.
        m_alive = m_window->aliveToken();
        m_window->buildAndOpen();
        m_window->setBackdrop(solid(kBefore));
        m_window->Show();
        processEvents();
    }
    void TearDown() override
    {
        // The time scale is global, so a test that changes it must not leave it behind for the
        // next one.
        fw::Timer::setTimeScale(1.0);
        if (windowAlive())
            delete m_window;
        processEvents();
    }

    bool windowAlive() const
    {
        const auto a = m_alive.lock();
        // The window counts as alive only while the token can be locked and the bool it holds is
        // true.
        return a && *a;
    }
    // The colour the window shows at a point of its content, overlay included.
    QColor shownAt(int x, int y) const
    {
        QMainWindow* frame = m_window->frameWidget();
        const QPoint at = m_window->contentWidget()->mapTo(frame, QPoint(x, y));
        // Grabs the whole frame, so the overlay lying over the content is part of the picture.
        return frame->grab().toImage().pixelColor(at);
    }
    // Constructing the fade takes the snapshot at once; the tests change the window only after
    // this call.
    std::shared_ptr<FadeTransition> make() { return std::make_shared<FadeTransition>(m_window); }

    Plain* m_window = nullptr;
    std::weak_ptr<bool> m_alive;
};

bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}

struct RunCase {
    double seconds;
    int ticks;
};

// Names the duration in gtest's output, so a failing case shows which one it was.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.seconds << " s"; }

class FadeRun : public Fade, public ::testing::WithParamInterface<RunCase> { };

} // namespace

// The caller lets go right after Perform, as the windows do: the fade lives on its own and
// destroys itself inside its last tick.
TEST_P(FadeRun, CountsDownToNothingThenLetsItselfGo)
{
    const RunCase c = GetParam();
    auto fade = make();
    ASSERT_NE(fade->overlay, nullptr);
    const auto seen = watchOpacity(*fade);
    QPointer<QWidget> shown = fade->overlay->widget();
    fade->Perform(c.seconds);
    const int start = fade->counter;
    // held() is true while the fade keeps a reference to itself; Mode is 2 while running and 0
    // when idle.
    EXPECT_TRUE(fade->held());
    EXPECT_EQ(fade->Mode(), 2);
    EXPECT_EQ(fade->Period(), 10);

    FadeTransition* raw = fade.get();
    std::weak_ptr<FadeTransition> alive = fade;
    // The caller's reference is dropped here, so from now on only the fade's own hold keeps it
    // alive.
    fade.reset();
    EXPECT_FALSE(alive.expired()) << "the fade holds itself while it runs";

    EXPECT_EQ(tickUntilGone(raw, alive, 10000), c.ticks);
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(shown.isNull()) << "the overlay left with the fade";
    ASSERT_EQ(seen->size(), static_cast<std::size_t>(c.ticks));
    for (int i = 0; i < c.ticks; ++i) {
        // Starting from 1000, the first tick gives 0.99 and tick 100 gives 0. Starting from 15,
        // the two ticks give 0.005 and then 0 (15 - 20 is floored at zero).
        const float expected = static_cast<float>(std::max(0, start - 10 * (i + 1)) / 1000.0);
        EXPECT_FLOAT_EQ((*seen)[i], expected) << "tick " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Durations, FadeRun,
                         ::testing::Values(RunCase{1.0, 100}, RunCase{0.5, 50},
                                           // no whole number of steps: ends below zero
                                           RunCase{0.015, 2}, RunCase{0.004, 1}, RunCase{0.0, 1}));

TEST_F(Fade, OneSecondRunsOnTheRealTimerAndEndsInsideItsOwnTick)
{
    // The fade's period is 10 in every run; only the real timer's pace changes with the scale.
    fw::Timer::setTimeScale(0.1);
    auto fade = make();
    const auto seen = watchOpacity(*fade);
    std::weak_ptr<FadeTransition> alive = fade;
    fade->Perform(1.0);
    fade.reset();
    ASSERT_TRUE(pumpUntil([&] { return alive.expired(); }));
    ASSERT_EQ(seen->size(), 100u);
    // 100 values from 0.99 down to 0, the same as with hand ticks.
    EXPECT_FLOAT_EQ(seen->front(), 0.99f);
    EXPECT_FLOAT_EQ(seen->back(), 0.0f);
    pumpFor(20); // the released timer goes without a late tick
}

TEST_F(Fade, SnapshotHidesTheChangeUnderneathUntilItFades)
{
    // a toolbar puts the content below the frame's origin: the picture must still line up
    auto* bar = new QToolBar;
    bar->addAction("tool");
    m_window->frameWidget()->addToolBar(bar);
    processEvents(); // the frame lays the bar out
    // Taken after the toolbar is laid out, so the offset of the content below the bar is in the
    // reference picture.
    const QImage before = m_window->frameWidget()->grab().toImage();

    auto fade = make();
    ASSERT_NE(fade->overlay, nullptr);
    EXPECT_TRUE(fade->overlay->isChild());
    // Creating the fade changes nothing on screen, which shows that the snapshot sits exactly over
    // the content.
    EXPECT_EQ(m_window->frameWidget()->grab().toImage(), before) << "the snapshot covers the content exactly";

    m_window->setBackdrop(solid(kAfter));
    // The backdrop has changed, but the snapshot still hides it.
    EXPECT_TRUE(near(shownAt(250, 200), kBefore));
    fade->Perform(1.0);
    for (int i = 0; i < 50; ++i)
        fade->CallAction();
    // 50 ticks take the counter from 1000 to 500, which gives 0.5.
    EXPECT_FLOAT_EQ(fade->overlay->Transparency(), 0.5f);
    // At half opacity, red 200 and blue 200 blend to about 100 each; the tolerance is widened to 4
    // for rounding.
    EXPECT_TRUE(near(shownAt(250, 200), QColor(100, 0, 100), 4)) << "half way between both looks";
    // The loop ends when the last tick clears the overlay; the local fade keeps the object alive,
    // so it can still be read after that.
    while (fade->overlay)
        fade->CallAction();
    EXPECT_TRUE(near(shownAt(250, 200), kAfter));
}

TEST_F(Fade, InertFadeOnlyCountsWhenPerformed)
{
    struct Case {
        const char* name;
        bool window;
        bool hidden;
    };
    for (const Case& c : {Case{"no window", false, false}, Case{"hidden window", true, true}}) {
        SCOPED_TRACE(c.name);
        m_window->setVisible(!c.hidden);
        // With no window or a hidden one, no snapshot is taken, so there is no overlay, no picture
        // and no image.
        auto fade = std::make_shared<FadeTransition>(c.window ? m_window : nullptr);
        EXPECT_EQ(fade->overlay, nullptr);
        EXPECT_EQ(fade->pic, nullptr);
        EXPECT_EQ(fade->cgimage, nullptr);
        fade->Perform(1.0);
        EXPECT_EQ(fade->counter, 1000);
        EXPECT_EQ(fade->Mode(), 0);
        EXPECT_FALSE(fade->held());
        // A use count of 1 shows that the fade took no reference to itself.
        EXPECT_EQ(fade.use_count(), 1);
    }
}

TEST_F(Fade, StopMidFadeRemovesTheOverlayAtOnce)
{
    auto fade = make();
    QPointer<QWidget> shown = fade->overlay->widget();
    fade->Perform(1.0);
    for (int i = 0; i < 30; ++i)
        fade->CallAction();
    // 30 ticks take the counter to 700, which gives 0.7.
    EXPECT_FLOAT_EQ(fade->overlay->Transparency(), 0.7f);
    // stop clears the overlay and both images at once, without further ticks, and drops the fade's
    // hold on itself.
    fade->stop();
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(fade->overlay, nullptr);
    EXPECT_EQ(fade->pic, nullptr);
    EXPECT_EQ(fade->cgimage, nullptr);
    EXPECT_EQ(fade->Mode(), 0);
    EXPECT_FALSE(fade->held()) << "stop lets the fade go";
    EXPECT_EQ(fade.use_count(), 1);
    // The backdrop was never changed, so the window shows its first colour again.
    EXPECT_TRUE(near(shownAt(250, 200), kBefore));

    // finished: a new Perform only counts
    fade->Perform(1.0);
    EXPECT_EQ(fade->counter, 1000);
    EXPECT_EQ(fade->Mode(), 0);
    EXPECT_FALSE(fade->held());
}

TEST_F(Fade, TickWithoutOverlaySwitchesOffAndLetsGo)
{
    auto fade = make();
    fade->Perform(1.0);
    FadeTransition* raw = fade.get();
    std::weak_ptr<FadeTransition> alive = fade;
    fade.reset();
    // The overlay is cleared from outside while the fade runs; the next tick has to end the fade
    // and release it. raw is not used after this.
    raw->overlay.reset();
    raw->CallAction();
    EXPECT_TRUE(alive.expired());
}

TEST_F(Fade, SecondPerformRestartsTheCountdown)
{
    auto fade = make();
    const auto seen = watchOpacity(*fade);
    fade->Perform(1.0);
    for (int i = 0; i < 30; ++i)
        fade->CallAction();
    // Restarts the count at 500 but leaves the opacity where tick 30 put it.
    fade->Perform(0.5);
    EXPECT_EQ(fade->counter, 500);
    EXPECT_FLOAT_EQ(fade->overlay->Transparency(), 0.7f) << "unchanged until the next tick";
    EXPECT_TRUE(fade->held());
    EXPECT_EQ(fade->Mode(), 2);

    std::weak_ptr<FadeTransition> alive = fade;
    FadeTransition* raw = fade.get();
    fade.reset();
    EXPECT_EQ(tickUntilGone(raw, alive, 1000), 50);
    // 30 values before the restart and 50 after it make 80.
    ASSERT_EQ(seen->size(), 80u);
    // The first tick after the restart gives (500 - 10) / 1000 = 0.49.
    EXPECT_FLOAT_EQ((*seen)[30], 0.49f);
}

// A fade lies over its window: when the window closes, or goes while open, the fade ends with it
// at once rather than running on over a dead window; the application's end stops every fade.
TEST_F(Fade, EndsWithItsWindowOrTheApplication)
{
    enum class Ending { Close, Delete, Application };
    const struct {
        const char* name;
        Ending ending;
    } cases[] = {{"window closed", Ending::Close},
                 {"window deleted while open", Ending::Delete},
                 {"application ended", Ending::Application}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Application for each case, since the third case ends it.
        auto app = std::make_unique<fw::Application>();
        app->start();
        auto* w = new Small;
        const std::weak_ptr<bool> windowAlive = w->aliveToken();
        w->buildAndOpen();
        w->Show();
        // Waits until the window is on screen, because a fade over a window that is not shown
        // takes no snapshot.
        ASSERT_TRUE(pumpUntil([w] { return w->isOnScreen(); }));
        auto fade = std::make_shared<FadeTransition>(w);
        ASSERT_NE(fade->overlay, nullptr);
        QPointer<QWidget> shown = fade->overlay->widget();
        fade->Perform(1.0);
        const std::weak_ptr<FadeTransition> alive = fade;
        fade.reset();
        // a fade over another window
        auto other = make();
        other->Perform(1.0);
        for (int i = 0; i < 20; ++i)
            alive.lock()->CallAction();

        if (c.ending == Ending::Close)
            w->Close();
        else if (c.ending == Ending::Delete)
            delete w;
        else
            app.reset();
        EXPECT_TRUE(alive.expired()) << "the fade let go of itself";
        EXPECT_TRUE(shown.isNull()) << "its picture left the screen";
        // Only the application's end stops the fade over the fixture's window; closing or deleting
        // w leaves that fade running.
        EXPECT_EQ(other->held(), c.ending != Ending::Application) << "a fade over another window runs on";

        pumpFor(30); // no tick of the ended fade
        // Stopped before the application goes, so it does not outlive the case.
        other->stop();
        app.reset();
        // Close may or may not have destroyed w; the token tells, and w is deleted only while it
        // is still alive.
        if (const auto a = windowAlive.lock(); a && *a)
            delete w;
    }
}

TEST_F(Fade, UnperformedFadeCoversUntilDropped)
{
    auto fade = make();
    QPointer<QWidget> shown = fade->overlay->widget();
    m_window->setBackdrop(solid(kAfter));
    pumpFor(30); // an unperformed fade must not go on its own meanwhile
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown->isVisible());
    // An unperformed fade stays fully opaque.
    EXPECT_FLOAT_EQ(fade->overlay->Transparency(), 1.0f);
    EXPECT_TRUE(near(shownAt(250, 200), kBefore));

    // Dropping the last reference removes the overlay at once.
    fade.reset();
    EXPECT_TRUE(shown.isNull()) << "gone at once, without fading";
    EXPECT_TRUE(near(shownAt(250, 200), kAfter));
}

TEST_F(Fade, ClicksGoThroughToTheControlUnderneath)
{
    auto fade = make();
    QMainWindow* frame = m_window->frameWidget();
    const QPoint onButton = m_window->contentWidget()->mapTo(frame, QPoint(100, 55));
    // The test point on the button lies inside the overlay, so the click has to pass through it.
    ASSERT_TRUE(fade->overlay->widget()->geometry().contains(onButton));

    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, onButton);
    // By default the overlay lets clicks through to the button underneath.
    EXPECT_EQ(m_window->clicks, 1);

    // the same click on an overlay that takes clicks never reaches the button
    fade->overlay->setIgnoreClicks(false);
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, onButton);
    EXPECT_EQ(m_window->clicks, 1);
}

TEST_F(Fade, OverlayWithoutWindowUnderneathIsItsOwnToolWindow)
{
    kit::OverlayWindowMBS none;
    // Create returns non-zero for a zero third argument and leaves no drawing context.
    EXPECT_NE(none.Create(0, 0, 0, 10), 0);
    EXPECT_EQ(none.Context(), nullptr);

    QPointer<QWidget> shown;
    {
        kit::OverlayWindowMBS overlay;
        // Placed far off screen, so the tool window never shows over anything else.
        ASSERT_EQ(overlay.Create(-20000, -20000, 50, 40), 0);
        EXPECT_FALSE(overlay.isChild());
        shown = overlay.widget();
        ASSERT_TRUE(shown->isWindow());
        EXPECT_TRUE(shown->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(shown->windowFlags() & Qt::WindowTransparentForInput);
        overlay.Show();
        // Set after Show on purpose: in Qt, changing window flags hides a widget, so the overlay
        // has to show it again.
        overlay.setIgnoreClicks(true);
        EXPECT_TRUE(shown->windowFlags() & Qt::WindowTransparentForInput);
        EXPECT_TRUE(shown->isVisible()) << "changing the flags keeps it shown";
        EXPECT_NEAR(shown->windowOpacity(), 1.0, 0.01);
        overlay.setTransparency(0.25f);
        EXPECT_NEAR(shown->windowOpacity(), 0.25, 0.01);
        overlay.setTransparency(-1.0f);
        // A negative transparency is clamped to 0.
        EXPECT_EQ(overlay.Transparency(), 0.0f);
    }
    // The overlay's destructor takes its widget with it.
    EXPECT_TRUE(shown.isNull());
}

namespace {
// Its owner lets go of it from inside its own action, as a fade's does at its last tick.
class SelfReleasingTimer : public fw::Timer {
public:
    explicit SelfReleasingTimer(int* ticks)
        : m_ticks(ticks)
    { }

protected:
    void Event_Action() override
    {
        ++*m_ticks;
        // The timer is released here, inside its own action; nothing may touch the timer after
        // this call.
        fw::Kept::end(this);
    }

private:
    int* m_ticks;
};
} // namespace

TEST(TimerRelease, TimerMayBeDestroyedInsideItsOwnAction)
{
    int ticks = 0;
    // adopt takes ownership and hands back the raw pointer, so the test keeps no owning reference.
    auto* repeating = fw::Kept::adopt(std::make_unique<SelfReleasingTimer>(&ticks));
    repeating->setPeriod(1);
    repeating->setMode(2);
    ASSERT_TRUE(pumpUntil([&] { return ticks > 0; }));
    pumpFor(20); // a tick of the released timer would come meanwhile
    EXPECT_EQ(ticks, 1) << "no tick after the timer is gone";

    // Called directly with no period set: the action still runs once and the timer releases itself
    // inside that same call.
    fw::Kept::adopt(std::make_unique<SelfReleasingTimer>(&ticks))->CallAction();
    EXPECT_EQ(ticks, 2);
}

namespace {
class MainwinFade : public ProgramFixture { };
} // namespace

TEST_F(MainwinFade, PressOnTheWelcomeOverlayFadesInTheDetails)
{
    writeSettings({.launchCheck = "update", .language = "French"});
    startProgram();
    // Set after startProgram, so only the fade's timer runs on the shortened pace.
    fw::Timer::setTimeScale(0.05);
    class Mainwin* w = Mainwin();
    ASSERT_TRUE(w->Canvas10->Visible());
    // Overlays are found by their object name among the frame's children.
    auto overlays = [w] { return w->frameWidget()->findChildren<QWidget*>("kitOverlayWindow"); };
    ASSERT_TRUE(overlays().isEmpty());

    w->Canvas10->MouseDown(10, 10);
    EXPECT_FALSE(w->Canvas10->Visible());
    EXPECT_TRUE(w->NameText->Visible());
    // The press swaps the welcome canvas for the details and puts exactly one overlay over the
    // frame.
    ASSERT_EQ(overlays().size(), 1);
    QPointer<QWidget> shown = overlays().front();
    EXPECT_TRUE(shown->isVisible());

    QElapsedTimer t;
    t.start();
    // every step repaints a picture of the whole window: slow in a sanitizer build
    EXPECT_TRUE(pumpUntil([&] { return shown.isNull(); }, 60000)) << "the fade ended and took its overlay away";
    // The timer's 50 ms check shows that the fade ran over time and did not end in one step.
    EXPECT_GE(t.elapsed(), 50) << "it faded rather than vanished";
}
