/*
 * Exercises carbonDeclares::SmoothResize, which resizes an fw::Window to a new size while one
 * anchor point of its frame stays put. Each test starts from a 400 x 300 Sized window placed at
 * left 100, top 120, and the fixture records that frame and position as the baseline. The
 * carbon::seams hooks record TransitionWindow calls. With immediate transitions on, those hooks
 * apply the calls at once, so a test can compare the requested bounds with the frame that results.
 * Seam state is global, so SetUp and TearDown reset it around every test.
 */
#include "components/carbonDeclares.h"
#include "support/ProgramHarness.h"

#include "carbon/Carbon.h"
#include "framework/Declares.h"
#include "framework/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using harness::processEvents;
using harness::pumpUntil;

// Window whose layout fixes the 400 x 300 size that every expected edge move below is computed
// from.
class Sized : public fw::Window {
protected:
    void Layout() override
    {
        setSize(400, 300);
        setTitle("resized");
    }
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    // Count of Paint events since the filter was installed; more than one shows the resize was
    // drawn in steps.
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets each paint still reach the widget, so counting doesn't change what
        // is drawn.
        return false;
    }
};

// Turns Carbon's edge form into Qt's origin-and-size form: left 100, top 120, right 500, bottom
// 420 gives a QRect at (100,120) of 400 x 300.
QRect rectOf(const carbon::Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

class SmoothResizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        carbon::seams::clearChromeCalls();
        // Applies transition bounds at once, so a test can read the final frame as soon as
        // SmoothResize returns.
        carbon::seams::setImmediateTransitions(true);
        m_window = new Sized;
        m_window->buildAndOpen();
        m_window->Show();
        processEvents();
        // The position is settled by a second event pass before the frame is taken as the
        // baseline.
        m_window->setLeft(100);
        m_window->setTop(120);
        processEvents();
        m_frame = m_window->frameWidget()->frameGeometry();
        m_top = m_window->Top();
        m_left = m_window->Left();
    }
    void TearDown() override
    {
        // Seam state outlives the fixture, so it is reset here to keep one test's mode and
        // recorded calls out of the next.
        carbon::seams::setImmediateTransitions(false);
        carbon::seams::clearChromeCalls();
        // A test that deleted the window itself leaves this null, and deleting null does nothing.
        delete m_window;
    }

    fw::Window* m_window = nullptr;
    QRect m_frame;
    int m_top = 0;
    int m_left = 0;
};

} // namespace

TEST_F(SmoothResizeTest, WindowKeepsItsPlaceWhenItsPlaceIsSet)
{
    EXPECT_EQ(m_left, 100);
    EXPECT_EQ(m_top, 120);
    carbon::Rect r{};
    ASSERT_EQ(carbon::GetWindowBounds(carbon::windowRefOf(m_window), carbon::kWindowStructureRgn, &r), carbon::noErr);
    EXPECT_EQ(rectOf(r), m_frame);
    // The 400 x 300 area at Left, Top lies within the frame.
    EXPECT_TRUE(m_frame.contains(QRect(100, 120, 400, 300)));
}

TEST_F(SmoothResizeTest, EachAnchorKeepsItsPointOfTheFrame)
{
    // 400 x 300 to 300 x 240: dW = -100, dH = -60
    struct Row {
        int anchor;
        int top, left, bottom, right; // moves of the frame's edges
        int T, L; // moves of the window's Top and Left
    };
    // 0-3 pin the top-left, top-right, bottom-left and bottom-right corners. 4-7 pin the middle of
    // the top, left, bottom and right edges. Anchor 4 moves the left edge by 50 and the right edge
    // by -50. Anchors 8 and -1 move no edge.
    const Row rows[] = {
        {0, 0, 0, -60, -100, 0, 0},  {1, 0, 100, -60, 0, 0, 100},   {2, 60, 0, 0, -100, 60, 0},
        {3, 60, 100, 0, 0, 60, 100}, {4, 0, 50, -60, -50, 0, 50},   {5, 30, 0, -30, -100, 30, 0},
        {6, 60, 50, 0, -50, 60, 50}, {7, 30, 100, -30, 0, 30, 100}, {8, 0, 0, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.anchor);
        carbon::seams::clearChromeCalls();
        m_window->setSize(400, 300);
        m_window->setLeft(100);
        m_window->setTop(120);
        // Each row first restores the baseline the previous row changed, waiting until the event
        // loop has applied it.
        pumpUntil([this] { return m_window->frameWidget()->frameGeometry() == m_frame; });
        ASSERT_EQ(m_window->frameWidget()->frameGeometry(), m_frame);

        carbonDeclares::SmoothResize(m_window, 300, 240, r.anchor);

        ASSERT_EQ(carbon::seams::transitionCalls().size(), 1u);
        const carbon::seams::TransitionCall& call = carbon::seams::transitionCalls().front();
        EXPECT_EQ(call.window, carbon::windowRefOf(m_window));
        // Effect and action are the same for every anchor.
        EXPECT_EQ(call.effect, 3u);
        EXPECT_EQ(call.action, 4u);
        EXPECT_EQ(call.bounds.top, m_frame.top() + r.top);
        EXPECT_EQ(call.bounds.left, m_frame.left() + r.left);
        EXPECT_EQ(call.bounds.bottom, m_frame.top() + m_frame.height() + r.bottom);
        EXPECT_EQ(call.bounds.right, m_frame.left() + m_frame.width() + r.right);

        // Top and Left shift by exactly as much as the frame's top and left edges.
        EXPECT_EQ(m_window->Top(), m_top + r.T);
        EXPECT_EQ(m_window->Left(), m_left + r.L);
        EXPECT_EQ(m_window->Width(), 300);
        EXPECT_EQ(m_window->Height(), 240);
        const QRect frame = m_window->frameWidget()->frameGeometry();
        EXPECT_EQ(frame.topLeft(), rectOf(call.bounds).topLeft());
        // For 8 and -1 the window still takes the new size, but the requested bounds stay the old
        // frame, so only the corner can match.
        if (r.anchor >= 0 && r.anchor <= 7) {
            EXPECT_EQ(frame, rectOf(call.bounds));
        }
    }
}

TEST_F(SmoothResizeTest, OddDifferencesAreHalvedEdgeByEdge)
{
    // dW = -101, dH = -61: each half is 50.5 or 30.5, rounded on its own
    struct Row {
        int anchor;
        int top, left, bottom, right, T, L;
    };
    // Anchor 4 moves the left edge in by 51 and the right edge by 50, and anchor 5 moves the top
    // by 31 and the bottom by 30, so the shares still add up to 101 and 61.
    const Row rows[] = {
        {4, 0, 51, -61, -50, 0, 51},
        {5, 31, 0, -30, -101, 31, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.anchor);
        carbon::seams::clearChromeCalls();
        m_window->setSize(400, 300);
        m_window->setLeft(100);
        m_window->setTop(120);
        ASSERT_TRUE(pumpUntil([this] { return m_window->frameWidget()->frameGeometry() == m_frame; }));
        carbonDeclares::SmoothResize(m_window, 299, 239, r.anchor);
        const carbon::Rect& b = carbon::seams::transitionCalls().front().bounds;
        EXPECT_EQ(b.top, m_frame.top() + r.top);
        EXPECT_EQ(b.left, m_frame.left() + r.left);
        EXPECT_EQ(b.bottom, m_frame.top() + m_frame.height() + r.bottom);
        EXPECT_EQ(b.right, m_frame.left() + m_frame.width() + r.right);
        EXPECT_EQ(m_window->Top(), m_top + r.T);
        EXPECT_EQ(m_window->Left(), m_left + r.L);
        EXPECT_EQ(m_window->Width(), 299);
        EXPECT_EQ(m_window->Height(), 239);
    }
}

TEST_F(SmoothResizeTest, SameSizeLeavesTheFrameAsItIsForEveryAnchor)
{
    // Covers -1 and 8 as well as the anchors that move edges.
    for (int anchor = -1; anchor <= 8; ++anchor) {
        SCOPED_TRACE(anchor);
        carbon::seams::clearChromeCalls();
        carbonDeclares::SmoothResize(m_window, 400, 300, anchor);
        ASSERT_EQ(carbon::seams::transitionCalls().size(), 1u);
        // A transition is still issued when the size is unchanged, with the current frame as its
        // bounds.
        EXPECT_EQ(rectOf(carbon::seams::transitionCalls().front().bounds), m_frame);
        EXPECT_EQ(m_window->frameWidget()->frameGeometry(), m_frame);
        EXPECT_EQ(m_window->Top(), m_top);
        EXPECT_EQ(m_window->Left(), m_left);
    }
}

TEST_F(SmoothResizeTest, TheProblemReportShrinkMovesOnlyTheBottomEdge)
{
    m_window->setSize(400, 500);
    processEvents();
    const QRect before = m_window->frameWidget()->frameGeometry();
    // the slide itself, painted step by step
    carbon::seams::setImmediateTransitions(false);
    PaintCounter counter;
    m_window->contentWidget()->installEventFilter(&counter);
    // Height drops from 500 to 169 with the top-left pinned, so only the bottom edge may move, by
    // 331.
    carbonDeclares::SmoothResize(m_window, 400, 500 - 331, 0);
    m_window->contentWidget()->removeEventFilter(&counter);
    EXPECT_GT(counter.paints, 1);
    const QRect after = m_window->frameWidget()->frameGeometry();
    EXPECT_EQ(after.topLeft(), before.topLeft());
    EXPECT_EQ(after.width(), before.width());
    EXPECT_EQ(after.height(), before.height() - 331);
    EXPECT_EQ(m_window->Height(), 169);
    EXPECT_EQ(m_window->Top(), m_top);
}

TEST_F(SmoothResizeTest, NilWindowRaisesBeforeAnyOsCall)
{
    // The null check throws before any transition is recorded.
    EXPECT_THROW(carbonDeclares::SmoothResize(nullptr, 10, 10, 0), fw::NilObjectException);
    EXPECT_TRUE(carbon::seams::transitionCalls().empty());
}

TEST_F(SmoothResizeTest, StaleWindowsAndOtherRegionsGiveStatuses)
{
    carbon::Rect r{1, 2, 3, 4};
    EXPECT_EQ(carbon::GetWindowBounds(0, carbon::kWindowStructureRgn, &r), carbon::errInvalidWindowRef);
    EXPECT_EQ(carbon::GetWindowBounds(carbon::windowRefOf(m_window), 33, &r), carbon::paramErr);
    EXPECT_EQ(carbon::TransitionWindow(0, 3, 4, &r), carbon::errInvalidWindowRef);
    // None of the failing calls wrote into the rect.
    EXPECT_EQ(r.top, 1);
    const carbon::WindowRef ref = carbon::windowRefOf(m_window);
    // The saved ref goes stale with the window; nulling m_window stops TearDown from deleting it a
    // second time.
    delete m_window;
    m_window = nullptr;
    EXPECT_EQ(carbon::TransitionWindow(ref, 3, 4, &r), carbon::errInvalidWindowRef);
    // Failing calls leave no recorded transition.
    EXPECT_TRUE(carbon::seams::transitionCalls().empty());
}
