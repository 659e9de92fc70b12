#include "carbon/CarbonChrome.h"

#include "carbon/CarbonObjects.h"

#include "framework/Lifetimes.h"
#include "framework/Window.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace carbon {

namespace detail {
namespace {

constexpr int kTransitionFrames = 6;
constexpr unsigned long kTransitionFrameMs = 33; // about 0.2 s in all

bool g_immediateTransitions = false;

std::vector<seams::TransitionCall>& transitions()
{
    static std::vector<seams::TransitionCall> calls;
    return calls;
}

std::vector<seams::DragCall>& drags()
{
    static std::vector<seams::DragCall> calls;
    return calls;
}

Rect rectOf(const QRect& r)
{
    // the OS's rectangles hold 16 bits: larger values keep their low bits
    return Rect{static_cast<SInt16>(r.y()), static_cast<SInt16>(r.x()), static_cast<SInt16>(r.y() + r.height()),
                static_cast<SInt16>(r.x() + r.width())};
}

QRect qRectOf(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

int mix(int from, int to, double t) { return static_cast<int>(std::lround(from + (to - from) * t)); }

// Puts the window's structure at r: the content takes what the frame, title bar, menu bar
// and toolbar leave of it.
void placeStructure(fw::Window* w, const QRect& r, const QSize& chrome, const QPoint& contentOffset)
{
    w->setSize(std::max(1, r.width() - chrome.width()), std::max(1, r.height() - chrome.height()));
    // no event loop runs until the transition ends: size the frame now
    if (QLayout* layout = w->frameWidget()->layout())
        layout->activate();
    w->setLeft(r.x() + contentOffset.x());
    w->setTop(r.y() + contentOffset.y());
}

// The content border: grey bands across the top and the bottom of the content, under the
// controls; clicks go through to the window.
class ContentBorder : public QWidget {
public:
    explicit ContentBorder(QWidget* content)
        : QWidget(content)
    {
        setObjectName(QStringLiteral("carbonContentBorder"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(content->rect());
        content->installEventFilter(this);
        lower();
        show();
    }

    HIContentBorderMetrics metrics{0, 0, 0, 0};

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parent() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int top = pixels(metrics.top);
        const int bottom = pixels(metrics.bottom);
        if (top > 0) {
            QLinearGradient g(0, 0, 0, top);
            g.setColorAt(0, QColor(236, 236, 236));
            g.setColorAt(1, QColor(212, 212, 212));
            p.fillRect(0, 0, width(), top, g);
            p.fillRect(0, top - 1, width(), 1, QColor(168, 168, 168));
        }
        if (bottom > 0) {
            const int y = height() - bottom;
            QLinearGradient g(0, y, 0, height());
            g.setColorAt(0, QColor(228, 228, 228));
            g.setColorAt(1, QColor(198, 198, 198));
            p.fillRect(0, y, width(), bottom, g);
            p.fillRect(0, y, width(), 1, QColor(160, 160, 160));
        }
    }

private:
    static int pixels(float v)
    {
        if (!std::isfinite(v) || v <= 0)
            return 0;
        return static_cast<int>(std::lround(std::min(v, 32000.0f)));
    }
};

ContentBorder* contentBorderOf(fw::Window* w)
{
    return dynamic_cast<ContentBorder*>(
        w->contentWidget()->findChild<QWidget*>(QStringLiteral("carbonContentBorder"), Qt::FindDirectChildrenOnly));
}

// Without a window manager to ask, the window follows the mouse itself until the button
// comes up. The mouse events of the drag are the drag's, not the window's. One per frame, owned
// by it: it ends with the frame, and the next drag starts it again.
class ManualDrag : public QObject {
public:
    static void begin(QWidget* frame, const QPoint& startPoint)
    {
        auto* drag = dynamic_cast<ManualDrag*>(
            frame->findChild<QObject*>(QStringLiteral("carbonManualDrag"), Qt::FindDirectChildrenOnly));
        if (!drag)
            drag = new ManualDrag(frame);
        drag->start(startPoint);
    }

private:
    explicit ManualDrag(QWidget* frame)
        : QObject(frame)
        , m_frame(frame)
    {
        setObjectName(QStringLiteral("carbonManualDrag"));
    }

    void start(const QPoint& startPoint)
    {
        if (!m_done)
            qApp->removeEventFilter(this);
        m_startMouse = startPoint;
        m_startFrame = m_frame->pos();
        m_done = false;
        m_pressEnds = false;
        qApp->installEventFilter(this);
        // the press that started the drag is still on its way up the widgets
        const unsigned drag = ++m_drag;
        fw::later(this, [this, drag] {
            if (drag == m_drag)
                m_pressEnds = true;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // widgets only: the window handle keeps its own press bookkeeping
        if (m_done || !watched->isWidgetType())
            return false;
        if (e->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (!(me->buttons() & Qt::LeftButton)) {
                finish();
                return false;
            }
            m_frame->move(m_startFrame + (me->globalPosition().toPoint() - m_startMouse));
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            finish();
            return true;
        }
        // a new press means the button was up already: the drag is over
        if (e->type() == QEvent::MouseButtonPress && m_pressEnds)
            finish();
        return false;
    }

private:
    void finish()
    {
        m_done = true;
        qApp->removeEventFilter(this);
    }

    QWidget* m_frame;
    QPoint m_startMouse;
    QPoint m_startFrame;
    unsigned m_drag = 0;
    bool m_done = true;
    bool m_pressEnds = false;
};

} // namespace

void registerChromeFunctions()
{
    CARBON_REGISTER(HIWindowSetContentBorderThickness);
    CARBON_REGISTER(HIWindowGetContentBorderThickness);
}

} // namespace detail

using namespace detail;

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds)
{
    CARBON_STATUS_SEAM();
    fw::Window* w = liveWindow(window);
    if (!w)
        return errInvalidWindowRef;
    if (regionCode != kWindowStructureRgn || !globalBounds)
        return paramErr;
    *globalBounds = rectOf(w->frameWidget()->frameGeometry());
    return noErr;
}

OSStatus TransitionWindow(WindowRef window, WindowTransitionEffect effect, WindowTransitionAction action,
                          const Rect* bounds)
{
    CARBON_STATUS_SEAM();
    fw::Window* w = liveWindow(window);
    if (!w)
        return errInvalidWindowRef;
    if (!bounds || effect != kWindowSlideTransitionEffect || action != kWindowResizeTransitionAction)
        return paramErr;
    transitions().push_back({window, effect, action, *bounds});

    QMainWindow* frame = w->frameWidget();
    const QRect from = frame->frameGeometry();
    const QRect to = qRectOf(*bounds);
    const QSize chrome = from.size() - QSize(w->Width(), w->Height());
    const QPoint contentOffset = frame->geometry().topLeft() - from.topLeft();

    // The OS call returns when the window is there, and no event loop may run meanwhile:
    // step the geometry here and paint each step.
    const bool animate = !g_immediateTransitions && frame->isVisible() && from != to;
    const int frames = animate ? kTransitionFrames : 1;
    for (int i = 1; i <= frames; ++i) {
        const double t = static_cast<double>(i) / frames;
        const double eased = t * t * (3 - 2 * t);
        const QRect r(QPoint(mix(from.left(), to.left(), eased), mix(from.top(), to.top(), eased)),
                      QSize(mix(from.width(), to.width(), eased), mix(from.height(), to.height(), eased)));
        placeStructure(w, r, chrome, contentOffset);
        if (frame->isVisible())
            frame->repaint();
        if (i < frames)
            QThread::msleep(kTransitionFrameMs);
    }
    return noErr;
}

OSStatus HIWindowSetContentBorderThickness(WindowRef window, const HIContentBorderMetrics* borderThickness)
{
    CARBON_STATUS_SEAM();
    fw::Window* w = liveWindow(window);
    if (!w)
        return errInvalidWindowRef;
    if (!borderThickness)
        return paramErr;
    ContentBorder* border = contentBorderOf(w);
    if (!border)
        border = new ContentBorder(w->contentWidget());
    border->metrics = *borderThickness;
    border->update();
    return noErr;
}

HIContentBorderMetrics HIWindowGetContentBorderThickness(WindowRef window)
{
    fw::Window* w = liveWindow(window);
    ContentBorder* border = w ? contentBorderOf(w) : nullptr;
    return border ? border->metrics : HIContentBorderMetrics{0, 0, 0, 0};
}

void DragWindow(WindowRef window, Point startPoint, const Rect* boundsRect)
{
    drags().push_back({window, startPoint, boundsRect != nullptr});
    fw::Window* w = liveWindow(window);
    if (!w)
        return;
    QMainWindow* frame = w->frameWidget();
    if (QWindow* handle = frame->windowHandle(); handle && handle->startSystemMove())
        return;
    ManualDrag::begin(frame, QPoint(startPoint.h, startPoint.v));
}

namespace seams {

void setImmediateTransitions(bool immediate) { g_immediateTransitions = immediate; }
const std::vector<TransitionCall>& transitionCalls() { return transitions(); }
const std::vector<DragCall>& dragCalls() { return drags(); }

void clearChromeCalls()
{
    transitions().clear();
    drags().clear();
}

} // namespace seams

} // namespace carbon
