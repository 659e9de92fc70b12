/*
 * Carries out window transitions by covering a window with a still picture of its content and
 * animating from that picture to a fresh rendering of the window. NewTransition grabs the pixels
 * on the screen, or renders the content when the grab fails, puts them in an overlay over the
 * window, and appends an entry to the calls() log that the returned CGSTransitionMBS later
 * updates. Invoke starts a timer whose ticks fade the overlay or, for cube and flip, compose both
 * pictures into one canvas. From Invoke until finish, the Animation holds itself through fw::Kept
 * and its g_animating entry; the application's end hook finishes whatever is left.
 */
#include "kit/Transition.h"

#include "kit/Overlay.h"

#include "framework/Application.h"
#include "framework/Timer.h"
#include "framework/Window.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// About 66 frames a second.
constexpr int kFrameMs = 15;

bool g_immediate = false;
bool g_available = true;
// Raised by each clearTransitionCalls, so animations made before a clear stop writing into the new
// log.
unsigned g_generation = 0;

std::vector<seams::InvokedTransition>& invoked()
{
    static std::vector<seams::InvokedTransition> all;
    return all;
}

std::vector<seams::TransitionCall>& calls()
{
    static std::vector<seams::TransitionCall> all;
    return all;
}

bool onScreen(const fw::Window* w) { return w && w->isOnScreen(); }

// The animations that hold themselves. Constant-initialised: the application may end up to the
// process's end.
constinit std::vector<CGSTransitionMBS::Animation*> g_animating;

void stopAnimations();

void stopAtEndOnce()
{
    // The static's initialiser runs only on the first call, so the first animation that starts
    // adds the hook once per process.
    static const bool hooked = [] {
        fw::Application::addEndHook(stopAnimations);
        return true;
    }();
    (void)hooked;
}

// What the screen shows of the window's content now: the last painted pixels, not a fresh
// drawing of controls the program may already have changed. Null where the platform cannot say.
QImage shownContent(fw::Window& w)
{
    QWidget* content = w.contentWidget();
    QWindow* native = w.frameWidget()->windowHandle();
    QScreen* screen = native ? native->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    // The content's offset inside the frame, for example below a toolbar, which the grab needs in
    // frame coordinates.
    const QPoint at = content->mapTo(w.frameWidget(), QPoint(0, 0));
    const QPixmap shot =
        screen->grabWindow(w.frameWidget()->winId(), at.x(), at.y(), content->width(), content->height());
    // Content of 400x300 at a pixel ratio of 2 must grab as 800x600; any other size gives null,
    // and the caller then renders the content instead.
    if (shot.isNull() || shot.size() != content->size() * shot.devicePixelRatio())
        return QImage();
    QImage image = shot.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    // Back to logical pixels, so the picture matches the overlay whose size is given in them:
    // 800x600 becomes 400x300.
    return image.scaled(content->size());
}

// Quadratic ease: 0.25 gives 0.125, 0.5 gives 0.5, and 0.75 gives 0.875.
double easeInOut(double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }

} // namespace

CGSWindowMBS::CGSWindowMBS(fw::Window* window)
    : m_guard(window)
{ }

fw::Window* CGSWindowMBS::window() const { return m_guard.existing(); }

struct CGSTransitionMBS::Animation {
    fw::WindowGuard window;
    int type = 0;
    int option = 0;
    QImage before;
    QImage after;
    std::unique_ptr<OverlayWindowMBS> overlay;
    // Where the window's content was on the screen, for a picture that outlives the window.
    QRect place;
    bool orphan = false;
    std::unique_ptr<fw::Timer> timer;
    QElapsedTimer clock;
    double durationMs = 0;
    std::size_t record = 0;
    unsigned generation = 0;

    seams::TransitionCall* call()
    {
        // Null once a clear has raised the generation or the log is shorter than the index, so an
        // old transition never writes into a newer entry.
        return generation == g_generation && record < calls().size() ? &calls()[record] : nullptr;
    }

    fw::Window* liveWindow() const { return window.window(); }

    // The window went away under the picture: the picture goes on fading by itself.
    void rehome()
    {
        if (orphan || !overlay)
            return;
        orphan = true;
        auto alone = std::make_unique<OverlayWindowMBS>();
        // The window is off the screen, so Create's search skips it; a failure drops the overlay,
        // and the next tick then finishes the animation.
        if (alone->Create(place.x(), place.y(), place.width(), place.height()) != 0) {
            overlay.reset();
            return;
        }
        alone->setIgnoreClicks(true);
        // Carries the current opacity, so the fade goes on from where it was; the new surface
        // starts clear, hence the redraw below.
        alone->setTransparency(overlay->Transparency());
        overlay = std::move(alone);
        overlay->Show();
        show(before);
    }

    void show(const QImage& image)
    {
        if (!overlay || image.isNull())
            return;
        if (CGContextPtr context = overlay->Context()) {
            context->DrawPicture(
                std::make_shared<CGImageMBS>(image),
                CGMakeRectMBS(0, 0, static_cast<float>(image.width()), static_cast<float>(image.height())));
            context->Flush();
        }
    }

    // One frame at progress t (0 the old picture, 1 the window as it is now).
    void frame(double t)
    {
        if (!overlay)
            return;
        // Opacity falls linearly, so t = 0.25 gives 0.75; an orphan fades whatever its type.
        if (orphan || (type != CGSFlip && type != CGSCube)) {
            overlay->setTransparency(static_cast<float>(1.0 - t));
            return;
        }
        const int w = before.width();
        const int h = before.height();
        QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(QColor(64, 64, 64));
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double e = easeInOut(t);
        // towards the left (1) the old face leaves by the left; towards the right (2) by the right
        const double sign = option == CGSRight ? 1.0 : -1.0;
        if (type == CGSCube) {
            const double shift = sign * e * w;
            p.drawImage(QRectF(shift, 0, w, h), before);
            // With w = 400, option right and e = 0.5, the old face lies at x = 200 and the new one
            // at -200; at e = 1 the new face fills the canvas.
            p.drawImage(QRectF(shift - sign * w, 0, w, h), after);
        } else {
            // the window turns about its vertical axis: the old face narrows to nothing, the new one opens
            const double turn = std::cos(e * 3.14159265358979323846);
            const QImage& face = turn >= 0 ? before : after;
            const double width = std::abs(turn) * w;
            const double drift = sign * (1.0 - std::abs(turn)) * w * 0.1;
            // At e = 0.25 and w = 400, turn is about 0.707: the old face is about 283 wide,
            // centred at 58.5 plus a drift of about 11.7; past e = 0.5 the new face opens.
            p.drawImage(QRectF((w - width) / 2 + drift, 0, width, h), face);
        }
        p.end();
        show(canvas);
    }

    void finish()
    {
        // Removed first, so stopAnimations does not finish it a second time.
        g_animating.erase(std::remove(g_animating.begin(), g_animating.end(), this), g_animating.end());
        if (timer)
            timer->setMode(0);
        // Destroying the overlay deletes its widget and takes the picture off the screen.
        overlay.reset();
        before = QImage();
        after = QImage();
        // the application held it from Invoke to its last frame; the last reference may be that one
        fw::Kept::end(this);
    }

    void tick()
    {
        if (!onScreen(liveWindow()))
            rehome();
        // A failed rehome leaves no overlay, which ends the animation.
        if (!overlay) {
            finish();
            return;
        }
        const double scaled = durationMs * fw::Timer::timeScale();
        // Elapsed time over the scaled duration: 500 ms at scale 1 gives t = 0.5 after 250 ms, and
        // a duration of zero jumps straight to 1.
        const double t = scaled > 0 ? std::min(1.0, static_cast<double>(clock.elapsed()) / scaled) : 1.0;
        frame(t);
        if (t >= 1.0)
            finish();
    }

    void start(float seconds)
    {
        fw::Window* w = liveWindow();
        durationMs = std::max(0.0, static_cast<double>(seconds) * 1000.0);
        // Negative seconds count as zero. With no picture, no window, immediate mode or no
        // duration, the animation ends at once, so the window shows as it is now.
        if (!overlay || !w || g_immediate || durationMs <= 0) {
            finish();
            return;
        }
        after = renderContent(*w);
        // Both faces must share the canvas size, which is the picture's.
        if (after.size() != before.size())
            after = after.scaled(before.size());
        std::shared_ptr<Animation> self = selfRef.lock();
        // A strong reference held outside the transition object keeps the animation going after
        // Release or after the object is destroyed.
        fw::Kept::share(self);
        stopAtEndOnce();
        g_animating.push_back(this);
        timer = std::make_unique<fw::Timer>();
        std::weak_ptr<Animation> weak = self;
        // The timer holds only a weak pointer, since the animation owns the timer.
        timer->Action = [weak] {
            if (std::shared_ptr<Animation> a = weak.lock())
                a->tick();
        };
        clock.start();
        timer->setPeriod(kFrameMs);
        timer->setMode(2);
    }

    std::weak_ptr<Animation> selfRef;
};

namespace {
// A transition outlives its window, but not the application: its picture goes with the program.
void stopAnimations()
{
    // A copy, because finish erases entries from g_animating while the loop runs.
    const std::vector<CGSTransitionMBS::Animation*> animating = g_animating;
    for (CGSTransitionMBS::Animation* a : animating) {
        // a finish may have ended others
        if (std::find(g_animating.begin(), g_animating.end(), a) != g_animating.end())
            a->finish();
    }
}
} // namespace

CGSTransitionMBS::CGSTransitionMBS(std::shared_ptr<Animation> animation)
    : m_animation(std::move(animation))
{ }

CGSTransitionMBS::~CGSTransitionMBS()
{
    // An invoked animation runs on by itself; one never invoked takes its picture away with this
    // object.
    if (!m_invoked && m_animation)
        m_animation->finish();
}

void CGSTransitionMBS::Invoke(float seconds)
{
    if (m_invoked || m_released)
        return;
    m_invoked = true;
    invoked().push_back({m_animation->type, seconds});
    if (seams::TransitionCall* c = m_animation->call())
        c->invokedSeconds = seconds;
    m_animation->start(seconds);
}

void CGSTransitionMBS::Wait(double)
{
    if (seams::TransitionCall* c = m_animation->call())
        c->waited = true;
}

void CGSTransitionMBS::Release()
{
    if (m_released)
        return;
    m_released = true;
    if (seams::TransitionCall* c = m_animation->call())
        c->released = true;
    // An animation already running is left to reach its end.
    if (!m_invoked)
        m_animation->finish();
}

bool CGSTransitionMBS::animating() const { return m_animation && fw::Kept::holds(m_animation.get()); }

CGSWindowPtr CGSConnectionMBS::CGSWindow(fw::Window* window) const
{
    return window ? std::make_shared<CGSWindowMBS>(window) : nullptr;
}

CGSTransitionPtr CGSConnectionMBS::NewTransition(const CGSTransitionRequestMBS& request) const
{
    fw::Window* w = request.Win ? request.Win->window() : nullptr;
    // Null only for no window, a closed window, or transitions switched off through seams.
    if (!w || w->isClosed() || !g_available)
        return nullptr;
    auto animation = std::make_shared<CGSTransitionMBS::Animation>();
    animation->selfRef = animation;
    animation->window = fw::WindowGuard(w);
    animation->type = request.TransitionType;
    animation->option = request.TransitionOption;

    // the picture on the screen goes over the window, so what the program changes stays unseen
    if (onScreen(w) && !g_immediate) {
        QImage shown = shownContent(*w);
        if (shown.isNull())
            shown = renderContent(*w);
        if (!shown.isNull()) {
            auto overlay = std::make_unique<OverlayWindowMBS>();
            // A failed Create still gives a transition, only without a picture.
            if (overlay->Create(w->Left(), w->Top(), shown.width(), shown.height()) == 0) {
                overlay->setIgnoreClicks(true);
                overlay->Show();
                animation->overlay = std::move(overlay);
                animation->place = QRect(w->Left(), w->Top(), shown.width(), shown.height());
                animation->before = std::move(shown);
                animation->show(animation->before);
            }
        }
    }

    seams::TransitionCall record;
    record.window = w;
    record.type = request.TransitionType;
    record.option = request.TransitionOption;
    record.hasBackground = request.HasBackGround;
    record.hasBackColor = request.HasBackColor;
    record.animated = animation->overlay != nullptr;
    animation->generation = g_generation;
    // The entry's index and the generation tie this animation to its log entry.
    animation->record = calls().size();
    calls().push_back(record);
    return std::make_shared<CGSTransitionMBS>(animation);
}

CGSTransitionPtr NewWindowTransition(fw::Window* window, int type, int option)
{
    CGSConnectionMBS connection;
    CGSTransitionRequestMBS request;
    request.TransitionType = type;
    request.TransitionOption = option;
    request.HasBackGround = false;
    request.HasBackColor = false;
    request.Win = connection.CGSWindow(window);
    return connection.NewTransition(request);
}

namespace seams {

const std::vector<TransitionCall>& transitionCalls() { return calls(); }

void clearTransitionCalls()
{
    calls().clear();
    // Older animations keep their indices; the new generation keeps them off the fresh entries.
    ++g_generation;
}

void setImmediateTransitions(bool immediate) { g_immediate = immediate; }
void setWindowServerTransitions(bool available) { g_available = available; }
const std::vector<InvokedTransition>& invokedTransitions() { return invoked(); }
void clearInvokedTransitions() { invoked().clear(); }

} // namespace seams

} // namespace kit
