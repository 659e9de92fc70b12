#include "components/FadeTransition.h"

#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/Text.h"
#include "framework/Window.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {
constexpr int kStepMs = 10;

// The fades that hold themselves. Constant-initialised: a window may close up to the process's end.
constinit std::vector<FadeTransition*> g_running;

bool running(const FadeTransition* fade)
{
    return std::find(g_running.begin(), g_running.end(), fade) != g_running.end();
}

// Stops the running fades over the window, or all of them for none.
void stopOver(const fw::Window* window)
{
    const std::vector<FadeTransition*> fades = g_running;
    for (FadeTransition* fade : fades) {
        // a stop may have ended others
        if (running(fade) && (!window || fade->win == window))
            fade->stop();
    }
}

void watchWindowsOnce()
{
    static const bool watching = [] {
        fw::Window::addCloseObserver([](fw::Window* w) { stopOver(w); });
        fw::Application::addEndHook([] { stopOver(nullptr); });
        return true;
    }();
    (void)watching;
}
} // namespace

FadeTransition::FadeTransition(fw::Window* w)
{
    setMode(0);
    if (!w)
        return;
    win = w;
    pic = kit::ScreenshotWindowMBS(*w);
    if (!pic)
        return;
    // all black: no part of the snapshot is transparent
    auto mask = std::make_shared<fw::Picture>(pic->Width(), pic->Height());
    if (mask->Width() <= 0 || mask->Height() <= 0)
        return;
    fw::Graphics& g = mask->graphics();
    g.ForeColor = fw::RGB(0, 0, 0);
    g.FillRect(0, 0, g.Width(), g.Height());
    cgimage = kit::CGCreateImageMBS(pic, mask);
    overlay = std::make_shared<FadeTransitionWindow>();
    if (overlay->Create(w->Left(), w->Top(), w->Width(), w->Height()) != 0) {
        overlay.reset();
        cgimage.reset();
        win = nullptr;
        return;
    }
    overlay->setIgnoreClicks(true);
    overlay->Show();
    if (kit::CGContextPtr context = overlay->Context()) {
        context->DrawPicture(
            cgimage,
            kit::CGMakeRectMBS(0, 0, static_cast<float>(cgimage->Width()), static_cast<float>(cgimage->Height())));
        context->Flush();
    }
}

FadeTransition::~FadeTransition()
{
    g_running.erase(std::remove(g_running.begin(), g_running.end(), this), g_running.end());
}

void FadeTransition::Perform(double seconds)
{
    counter = fw::toInt32(seconds * 1000.0);
    if (!overlay)
        return;
    if (std::shared_ptr<FadeTransition> self = weak_from_this().lock(); self && !running(this)) {
        watchWindowsOnce();
        g_running.push_back(this);
        fw::Kept::share(std::move(self));
    }
    setPeriod(kStepMs);
    setMode(2);
}

void FadeTransition::Event_Action()
{
    if (!overlay) {
        setMode(0);
        release(); // may destroy this object: nothing may follow
        return;
    }
    counter = counter >= INT32_MIN + kStepMs ? counter - kStepMs : INT32_MIN;
    overlay->setTransparency(static_cast<float>(static_cast<double>(counter) / 1000.0));
    // a duration that is no whole number of steps passes zero without meeting it
    if (counter <= 0)
        stop(); // may destroy this object: nothing may follow
}

void FadeTransition::stop()
{
    overlay.reset();
    cgimage.reset();
    pic.reset();
    setMode(0);
    release();
}

void FadeTransition::release()
{
    g_running.erase(std::remove(g_running.begin(), g_running.end(), this), g_running.end());
    // the last reference may be the application's: the object dies here
    fw::Kept::end(this);
}

bool FadeTransition::held() const { return fw::Kept::holds(this); }
