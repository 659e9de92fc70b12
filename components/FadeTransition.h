#pragma once

#include "framework/Picture.h"
#include "framework/Timer.h"
#include "kit/Overlay.h"

#include <cstdint>
#include <memory>

namespace fw {
class Window;
}

// The overlay a fade shows its snapshot in.
class FadeTransitionWindow : public kit::OverlayWindowMBS { };

// Lays a still picture of a window over it, so the window can change unseen, then dissolves the
// picture on its own timer. Make it with std::make_shared: while fading the application holds
// it (fw::Kept), until its last step, its window's close or the application's end, whichever
// comes first.
class FadeTransition : public fw::Timer, public std::enable_shared_from_this<FadeTransition> {
public:
    explicit FadeTransition(fw::Window* w);
    ~FadeTransition() override;

    void Event_Action() override;
    // Fades the picture out over the given seconds, one step every 10 ms.
    void Perform(double seconds);
    // Ends the fade at once; the picture leaves the screen.
    void stop();

    // A fade runs, held by the application: it lives on once its maker let it go.
    bool held() const;
    // The window under the picture; never used after the constructor, only compared: a fade
    // ends when its window closes.
    fw::Window* win = nullptr;
    fw::PicturePtr pic;
    kit::CGImagePtr cgimage;
    std::shared_ptr<FadeTransitionWindow> overlay;
    // Milliseconds of fade still to run.
    int32_t counter = 0;

private:
    // Lets go of the hold; the object may die here.
    void release();
};
