/*
 * Tests that BorderWindow's SetBorder asks the OS for an attribute change and then a
 * content-border thickness, and that presses in the bands it sets start a window drag while other
 * clicks reach the window's own mouse handlers. The fixture registers recorders in fw::Declares
 * under the two carbon function names. Each recorder appends a text line to g_osCalls and calls
 * through, so a test can compare the exact sequence of OS calls. Drags are read from
 * carbon::seams::dragCalls, which SetUp and TearDown clear. Further tests cover band painting,
 * activation and minimize flags, the metrics' byte image, and the main window's sliders.
 */
#include "components/BorderWindow.h"
#include "support/ProgramHarness.h"

#include "support/ProgramFixture.h"

#include "carbon/Carbon.h"
#include "catalogue/Mainwin.h"
#include "framework/Controls.h"
#include "framework/Declares.h"
#include "framework/Window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMainWindow>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the border code asks of the OS, in order.
std::vector<std::string> g_osCalls;

// Writes both masks in decimal, so set 4096 with clear 0 is recorded as "attributes +4096 -0". It
// then forwards the call, so the attributes the tests read back are really changed.
carbon::OSStatus recordAttributes(carbon::WindowRef w, carbon::UInt32 set, carbon::UInt32 clear)
{
    g_osCalls.push_back("attributes +" + std::to_string(set) + " -" + std::to_string(clear));
    return carbon::ChangeWindowAttributes(w, set, clear);
}

// Records top, left, bottom, right in that order: a bottom of 23 with the rest zero gives "border
// 0 0 23 0". m is dereferenced unchecked, so callers must pass metrics.
carbon::OSStatus recordBorder(carbon::WindowRef w, const carbon::HIContentBorderMetrics* m)
{
    std::ostringstream s;
    s << "border " << m->top << ' ' << m->left << ' ' << m->bottom << ' ' << m->right;
    g_osCalls.push_back(s.str());
    return carbon::HIWindowSetContentBorderThickness(w, m);
}

template <class F> void registerAs(const char* name, F* function)
{
    // The cast drops the function's type, so whatever later looks this name up must call it with
    // the signature F really has.
    fw::Declares::registerFunction("carbon", name, reinterpret_cast<fw::Declares::Entry>(function));
}

using harness::processEvents;
using harness::pumpUntil;

// Counts the window states the window system reports back for a window.
class StateEchoes : public QObject {
public:
    explicit StateEchoes(QWindow* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::WindowStateChange)
            ++count;
        // Returning false lets every event go on to the window, so counting changes nothing the
        // window sees.
        return false;
    }
    int count = 0;
};

// A border window that notes every event it raises, with the flags as they stand then.
class Chrome : public BorderWindow {
public:
    // Each entry starts with the event's name, followed by its coordinates or by the flag word
    // read when the event was raised.
    std::vector<std::string> events;
    // MouseDownEvent returns this value; the tests check that it reaches the caller only for
    // presses outside the bands.
    bool answer = false;

    // The mouse events only: activation comes whenever the platform gets to it.
    std::vector<std::string> mouseEvents() const
    {
        std::vector<std::string> downs;
        for (const std::string& e : events) {
            // rfind with position 0 matches only at the start, so "MouseDown" and "MouseUp"
            // entries pass and "Activate" or "Minimize" entries are dropped.
            if (e.rfind("Mouse", 0) == 0)
                downs.push_back(e);
        }
        return downs;
    }

protected:
    void Layout() override
    {
        // The band rows in the tests depend on this height: with a bottom border of 23, row 577 is
        // the first row that drags and row 576 is not.
        setSize(400, 599);
        setTitle("chrome");
    }
    bool MouseDownEvent(int32_t x, int32_t y) override
    {
        events.push_back("MouseDown " + std::to_string(x) + "," + std::to_string(y));
        return answer;
    }
    // the window's own, which the border leaves alone
    void Event_MouseUp(int x, int y) override
    {
        events.push_back("MouseUp " + std::to_string(x) + "," + std::to_string(y));
    }
    // Active() is read inside the event, so the recorded word shows whether the flag had already
    // changed when the event was raised.
    void ActivateEvent() override { events.push_back(std::string("Activate ") + (Active() ? "front" : "back")); }
    void DeactivateEvent() override { events.push_back(std::string("Deactivate ") + (Active() ? "front" : "back")); }
    void MinimizeEvent() override { events.push_back(std::string("Minimize ") + (Minimized() ? "min" : "normal")); }
    void RestoreEvent() override { events.push_back(std::string("Restore ") + (Minimized() ? "min" : "normal")); }
};

class BorderWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records are cleared before the recorders are registered, so nothing from an earlier test
        // shows up in this one's sequence.
        g_osCalls.clear();
        carbon::seams::clearChromeCalls();
        registerAs("ChangeWindowAttributes", &recordAttributes);
        registerAs("HIWindowSetContentBorderThickness", &recordBorder);
        m_window = open();
    }
    void TearDown() override
    {
        // the stand-in's own functions back in place
        registerAs("ChangeWindowAttributes", &carbon::ChangeWindowAttributes);
        registerAs("HIWindowSetContentBorderThickness", &carbon::HIWindowSetContentBorderThickness);
        // Brings back any function a test removed with removeFunction, before the windows are
        // deleted.
        fw::Declares::restoreFunctions();
        for (Chrome* w : m_windows)
            delete w;
        carbon::seams::clearChromeCalls();
    }

    Chrome* open()
    {
        auto* w = new Chrome;
        // Show and then processEvents, so the frame has its native window and layout before any
        // test maps coordinates onto it.
        w->buildAndOpen();
        w->Show();
        m_windows.push_back(w);
        processEvents();
        return w;
    }

    // A real press and release on the content, through the window as the system delivers them.
    void click(Chrome* w, int x, int y)
    {
        QWindow* handle = w->frameWidget()->windowHandle();
        // The event goes to the frame's native window, so the content point is converted into
        // frame coordinates; any offset of the content inside the frame is taken into account.
        const QPoint at = w->contentWidget()->mapTo(w->frameWidget(), QPoint(x, y));
        // The cursor is moved to the same spot because a drag takes its start point from the
        // cursor position, as the band test checks.
        QCursor::setPos(w->contentWidget()->mapToGlobal(QPoint(x, y)));
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
    }

    // Cumulative since the last clear, so tests compare against a count taken before the click.
    size_t drags() const { return carbon::seams::dragCalls().size(); }

    // grab renders the content widget together with its child widgets, so controls placed over a
    // band show up too.
    QColor shownAt(Chrome* w, int x, int y) const { return w->contentWidget()->grab().toImage().pixelColor(x, y); }

    Chrome* m_window = nullptr;
    std::vector<Chrome*> m_windows;
    // outlive the windows, whose widgets they drew into
    std::vector<std::unique_ptr<fw::Canvas>> m_controls;
};

fw::PicturePtr red()
{
    // The picture is as large as Chrome's 400 by 599 window, so it covers both bands.
    fw::PicturePtr p = fw::NewPicture(400, 599);
    p->graphics().ForeColor = fw::RGB(255, 0, 0);
    p->graphics().FillRect(0, 0, 400, 599);
    return p;
}

} // namespace

TEST_F(BorderWindowTest, FirstBorderIsOneAttributeCallAndOneBorderCall)
{
    m_window->SetBorder(0, 23);
    // The attribute is set before the thickness, and the bottom value lands in the third field of
    // the recorded line.
    EXPECT_EQ(g_osCalls, (std::vector<std::string>{"attributes +4096 -0", "border 0 0 23 0"}));
    EXPECT_EQ(m_window->borderTop(), 0);
    EXPECT_EQ(m_window->borderBottom(), 23);

    // the OS keeps what it was given, and the attribute is really set
    const BorderWindowSupport::HIContentBorderMetrics m = m_window->GetWindowBorder();
    EXPECT_EQ(m.top, 0.0f);
    EXPECT_EQ(m.left, 0.0f);
    EXPECT_EQ(m.bottom, 23.0f);
    EXPECT_EQ(m.right, 0.0f);
    carbon::UInt32 attributes = 0;
    ASSERT_EQ(carbon::GetWindowAttributes(carbon::windowRefOf(m_window), &attributes), carbon::noErr);
    // Checks the same bit that the recorded attribute call set.
    EXPECT_TRUE(attributes & 4096u);
}

TEST_F(BorderWindowTest, ChangedTopPassesThroughABottomOnePixelThicker)
{
    m_window->SetBorder(0, 23);
    g_osCalls.clear();
    m_window->SetBorder(10, 23);
    // Every SetBorder repeats the attribute call. A changed top first sends the target with a
    // bottom of 24 and then the real bottom of 23, so the OS is left holding 23.
    EXPECT_EQ(g_osCalls, (std::vector<std::string>{"attributes +4096 -0", "border 10 0 24 0", "border 10 0 23 0"}));
    EXPECT_EQ(m_window->GetWindowBorder().bottom, 23.0f);
    EXPECT_EQ(m_window->borderTop(), 10);

    // the same values again reach the OS once, and the Boolean form says it was applied
    g_osCalls.clear();
    // Unchanged values still reach the OS, but with one border call only and no intermediate step.
    EXPECT_TRUE(m_window->SetBorderResult(10, 23));
    EXPECT_EQ(g_osCalls, (std::vector<std::string>{"attributes +4096 -0", "border 10 0 23 0"}));

    // the new top band drags: row 9 is in it, row 10 is not
    click(m_window, 50, 9);
    EXPECT_EQ(drags(), 1u);
    click(m_window, 50, 10);
    EXPECT_EQ(drags(), 1u);
    // Only the row-10 click reached the window: the band press delivered neither a press nor a
    // release.
    EXPECT_EQ(m_window->mouseEvents(), (std::vector<std::string>{"MouseDown 50,10", "MouseUp 50,10"}));
}

TEST_F(BorderWindowTest, WithoutTheBorderFunctionNothingChangesAndEveryClickIsTheWindows)
{
    // Without the thickness function SetBorder makes no OS call at all, not even the attribute
    // one, and both borders stay 0.
    fw::Declares::removeFunction("HIWindowSetContentBorderThickness");
    m_window->SetBorder(0, 23);
    EXPECT_FALSE(m_window->SetBorderResult(10, 30));
    EXPECT_TRUE(g_osCalls.empty());
    EXPECT_EQ(m_window->borderTop(), 0);
    EXPECT_EQ(m_window->borderBottom(), 0);

    std::vector<std::string> expected;
    // Rows 577 and 598 drag when a bottom border of 23 is in place, so their reaching the window
    // shows that no band exists.
    for (int y : {0, 300, 577, 598}) {
        click(m_window, 20, y);
        expected.push_back("MouseDown 20," + std::to_string(y));
        expected.push_back("MouseUp 20," + std::to_string(y));
    }
    EXPECT_EQ(drags(), 0u);
    EXPECT_EQ(m_window->mouseEvents(), expected);
}

TEST_F(BorderWindowTest, AFunctionThatCannotBeLoadedReachesTheCaller)
{
    fw::Declares::removeFunction("ChangeWindowAttributes");
    // A missing function raises FunctionNotFoundException out of SetBorder, and borderBottom stays
    // 0, so nothing changed before the throw.
    EXPECT_THROW(m_window->SetBorder(0, 23), fw::FunctionNotFoundException);
    EXPECT_EQ(m_window->borderBottom(), 0);

    // reading the border without its function gives zeros
    fw::Declares::restoreFunctions();
    m_window->SetBorder(5, 23);
    fw::Declares::removeFunction("HIWindowGetContentBorderThickness");
    const BorderWindowSupport::HIContentBorderMetrics m = m_window->GetWindowBorder();
    EXPECT_EQ(m.top, 0.0f);
    EXPECT_EQ(m.bottom, 0.0f);
}

TEST_F(BorderWindowTest, BottomBandOfA599HighWindowDragsAndTheRowAboveItDoesNot)
{
    ASSERT_EQ(m_window->Height(), 599);
    m_window->SetBorder(0, 23);
    struct Row {
        int y;
        bool drags;
    };
    // Row 576 is the last row above the band and row 598 is the last row of the window.
    const Row rows[] = {{0, false}, {300, false}, {576, false}, {577, true}, {590, true}, {598, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.y);
        // Cleared for each row, so the comparison below sees only this row's click.
        m_window->events.clear();
        const size_t before = drags();
        click(m_window, 123, r.y);
        if (r.drags) {
            ASSERT_EQ(drags(), before + 1);
            const carbon::seams::DragCall& d = carbon::seams::dragCalls().back();
            EXPECT_EQ(d.window, carbon::windowRefOf(m_window));
            // the mouse position of the moment, vertical first
            const QPoint mouse = QCursor::pos();
            EXPECT_EQ(d.startPoint.v, mouse.y());
            EXPECT_EQ(d.startPoint.h, mouse.x());
            // The drag is started without a bounds rectangle.
            EXPECT_FALSE(d.hasBounds);
            // A press in the band goes wholly to the drag: neither the press nor its release
            // reaches the window.
            EXPECT_TRUE(m_window->mouseEvents().empty());
        } else {
            EXPECT_EQ(drags(), before);
            const std::string at = "123," + std::to_string(r.y);
            EXPECT_EQ(m_window->mouseEvents(), (std::vector<std::string>{"MouseDown " + at, "MouseUp " + at}));
        }
    }
}

TEST_F(BorderWindowTest, TheSubclassAnswersOutsideTheBandsOnly)
{
    m_window->SetBorder(0, 23);
    m_window->answer = true;
    // The handler is called directly, with no real press. Outside the bands it returns the
    // subclass's answer, true here. In a band it returns false whatever the answer is, and starts
    // a drag.
    EXPECT_TRUE(m_window->Event_MouseDown(10, 300));
    EXPECT_FALSE(m_window->Event_MouseDown(10, 590));

    // that drag had no press behind it: the next click is the window's, release and all
    processEvents();
    m_window->events.clear();
    click(m_window, 30, 200);
    EXPECT_EQ(m_window->mouseEvents(), (std::vector<std::string>{"MouseDown 30,200", "MouseUp 30,200"}));
}

TEST_F(BorderWindowTest, ANegativeMousePositionReachesTheDragAsItIs)
{
    m_window->SetBorder(0, 23);
    QCursor::setPos(-20, -3);
    // Some platforms clamp the cursor to the screen, and then a negative start point cannot be
    // produced.
    if (QCursor::pos() != QPoint(-20, -3))
        GTEST_SKIP() << "the platform keeps the cursor on the screen";
    m_window->Event_MouseDown(10, 590);
    ASSERT_EQ(drags(), 1u);
    // Negative global coordinates reach the drag unchanged: h is -20 and v is -3.
    EXPECT_EQ(carbon::seams::dragCalls().back().startPoint.h, -20);
    EXPECT_EQ(carbon::seams::dragCalls().back().startPoint.v, -3);
}

TEST_F(BorderWindowTest, DraggingTheBandMovesTheWindowAndGivesTheMouseBack)
{
    m_window->SetBorder(0, 23);
    QMainWindow* frame = m_window->frameWidget();
    QWindow* handle = frame->windowHandle();
    // Puts the frame at a known position, and processEvents settles it, so before is the real
    // starting point.
    m_window->setLeft(100);
    m_window->setTop(120);
    processEvents();
    const QPoint before = frame->pos();
    const QPoint grip = m_window->contentWidget()->mapTo(frame, QPoint(200, 590));
    QCursor::setPos(frame->mapToGlobal(grip));
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // The press alone starts the drag; no move is needed first.
    ASSERT_EQ(drags(), 1u);
    // the press point stays under the mouse: 30 right and 40 up
    QTest::mouseMove(handle, grip + QPoint(30, -40));
    // The frame follows the mouse by the exact offset of the move.
    EXPECT_EQ(frame->pos(), before + QPoint(30, -40));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(m_window->mouseEvents().empty());

    // the drag has ended: the next click is the window's again
    processEvents();
    click(m_window, 200, 100);
    EXPECT_EQ(m_window->mouseEvents(), (std::vector<std::string>{"MouseDown 200,100", "MouseUp 200,100"}));
    // The later click does not move the window, so the drag ended at the release.
    EXPECT_EQ(frame->pos(), before + QPoint(30, -40));
}

TEST_F(BorderWindowTest, BandsArePaintedUnderTheContent)
{
    m_window->setBackdrop(red());
    const QColor backdrop(255, 0, 0);
    // Before any border is set, the bottom rows show the red backdrop.
    EXPECT_EQ(shownAt(m_window, 200, 590), backdrop);

    m_window->SetBorder(20, 23);
    // Points in the bottom band (corners included) and rows 5 and 19 of a 20-row top band.
    for (const QPoint at : {QPoint(200, 590), QPoint(5, 577), QPoint(395, 598), QPoint(200, 5), QPoint(5, 19)}) {
        SCOPED_TRACE(at.y());
        const QColor c = shownAt(m_window, at.x(), at.y());
        EXPECT_EQ(c.red(), c.green());
        EXPECT_EQ(c.green(), c.blue());
        // A band paints an even grey with every channel at 150 or more. The exact shade is not
        // fixed; it only has to differ from the red backdrop.
        EXPECT_GE(c.red(), 150);
    }
    EXPECT_EQ(shownAt(m_window, 200, 300), backdrop);
    // Row 20 lies just below the top band and row 575 just above the bottom band, and both still
    // show the backdrop.
    EXPECT_EQ(shownAt(m_window, 200, 20), backdrop);
    EXPECT_EQ(shownAt(m_window, 200, 575), backdrop);

    // a control on the band stays above it
    m_controls.push_back(std::make_unique<fw::Canvas>(m_window));
    // The canvas, 30 by 15 at (100, 580), lies wholly inside the bottom band.
    m_controls.back()->setBounds(100, 580, 30, 15);
    m_controls.back()->setBackdrop(red());
    EXPECT_EQ(shownAt(m_window, 110, 590), backdrop);
}

TEST_F(BorderWindowTest, FlagsFollowTheWindowEvents)
{
    EXPECT_FALSE(m_window->Minimized());
    m_window->frameWidget()->activateWindow();
    // Activation arrives asynchronously, so the test waits for the flag instead of reading it at
    // once.
    ASSERT_TRUE(pumpUntil([this] { return m_window->Active(); }));

    Chrome* other = open();
    other->frameWidget()->activateWindow();
    EXPECT_TRUE(pumpUntil([&] { return other->Active() && !m_window->Active(); }));
    EXPECT_FALSE(m_window->Active());
    EXPECT_TRUE(other->Active());

    m_window->events.clear();
    // the window system tells each new state back later: wait for its word before the next change
    StateEchoes echoes(m_window->frameWidget()->windowHandle());
    m_window->Minimize();
    EXPECT_TRUE(pumpUntil([&] { return echoes.count >= 1; }));
    EXPECT_TRUE(m_window->Minimized());
    m_window->Restore();
    EXPECT_TRUE(pumpUntil([&] { return echoes.count >= 2; }));
    EXPECT_FALSE(m_window->Minimized());

    m_window->frameWidget()->activateWindow();
    EXPECT_TRUE(pumpUntil([&] { return m_window->Active() && !other->Active(); }));
    EXPECT_FALSE(other->Active());
    // Minimized() already reads true inside MinimizeEvent and false inside RestoreEvent. The
    // earlier loss of focus is not listed because the log was cleared after it.
    EXPECT_EQ(m_window->events, (std::vector<std::string>{"Minimize min", "Restore normal", "Activate front"}));
    // other's Activate reads "front" and its Deactivate reads "back": the flag is updated before
    // each event is raised.
    EXPECT_EQ(other->events, (std::vector<std::string>{"Activate front", "Deactivate back"}));
}

TEST(BorderMetrics, ByteImageInEitherOrder)
{
    BorderWindowSupport::HIContentBorderMetrics m;
    m.top = 1.0f; // 0x3F800000
    m.bottom = 23.0f; // 0x41B80000
    // The true form gives 16 bytes, four 4-byte floats in top, left, bottom, right order; between
    // the two forms each float's bytes are reversed.
    const std::string little = m.StringValue(true);
    const std::string big = m.StringValue(false);
    ASSERT_EQ(little.size(), 16u);
    EXPECT_EQ(little,
              std::string("\x00\x00\x80\x3F"
                          "\x00\x00\x00\x00"
                          "\x00\x00\xB8\x41"
                          "\x00\x00\x00\x00",
                          16));
    EXPECT_EQ(big,
              std::string("\x3F\x80\x00\x00"
                          "\x00\x00\x00\x00"
                          "\x41\xB8\x00\x00"
                          "\x00\x00\x00\x00",
                          16));
}

// The main window gets its border from its hidden sliders, and keeps it in step with them.
class MainwinChrome : public ProgramFixture { };

TEST_F(MainwinChrome, SlidersSetTheBorderAndTheBottomBandDrags)
{
    // Settings are written before the program starts, so startup reads them.
    writeSettings({.launchCheck = "update", .language = "French"});
    // Cleared before start, so the single click below is the only drag on record.
    carbon::seams::clearChromeCalls();
    startProgram();
    class Mainwin* w = Mainwin();
    BorderWindowSupport::HIContentBorderMetrics m = w->GetWindowBorder();
    EXPECT_EQ(m.top, 0.0f);
    EXPECT_EQ(m.bottom, 23.0f);

    // a bare spot of the bottom band
    QWidget* content = w->contentWidget();
    QPoint spot;
    // Scans row 590 in steps of 7 for a spot with no child widget, because a control lying on the
    // band takes the press itself.
    for (int x = 0; x < w->Width() && spot.isNull(); x += 7) {
        if (!content->childAt(x, 590))
            spot = QPoint(x, 590);
    }
    ASSERT_FALSE(spot.isNull());
    QWindow* handle = w->frameWidget()->windowHandle();
    const QPoint at = content->mapTo(w->frameWidget(), spot);
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
    EXPECT_EQ(carbon::seams::dragCalls().size(), 1u);

    // Each slider change reaches the OS at once, with no event pumping needed before the read.
    w->sldBottom->setValue(30);
    EXPECT_EQ(w->GetWindowBorder().bottom, 30.0f);
    w->sldTop->setValue(12);
    m = w->GetWindowBorder();
    EXPECT_EQ(m.top, 12.0f);
    EXPECT_EQ(m.bottom, 30.0f);
    // Cleared again so this test's drag is not left on record after it ends.
    carbon::seams::clearChromeCalls();
}
