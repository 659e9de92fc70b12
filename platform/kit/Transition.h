#pragma once

#include "framework/Lifetimes.h"

#include <memory>
#include <vector>

namespace fw {
class Window;
}

// The plug-in kit's window-server transitions, over the framework stand-in. The window server
// here is our own: a new transition lays a still picture of the window over it, so the program
// can change the window unseen; Invoke then animates from that picture to the window as it is now.
namespace kit {

class OverlayWindowMBS;

// A window as the window server knows it.
class CGSWindowMBS {
public:
    explicit CGSWindowMBS(fw::Window* window);
    fw::Window* window() const;

private:
    fw::WindowGuard m_guard;
};
using CGSWindowPtr = std::shared_ptr<CGSWindowMBS>;

// The window-server numbering of types and options.
constexpr int CGSFade = 1;
constexpr int CGSCube = 7;
constexpr int CGSFlip = 9;
constexpr int CGSLeft = 1;
constexpr int CGSRight = 2;

class CGSTransitionRequestMBS {
public:
    int TransitionType = 0;
    int TransitionOption = 0;
    bool HasBackGround = false;
    bool HasBackColor = false;
    CGSWindowPtr Win;
};

// One transition: made by NewTransition, animated by Invoke. Once invoked the animation runs
// from the event loop to its end, also after Release and after its window closed (the picture
// then fades over whatever lies below); only the application's end stops it sooner. Fade (1)
// dissolves the picture into the window, cube (7) pushes it out sideways, flip (9) turns it about
// the vertical axis; option 1 goes left, 2 right.
class CGSTransitionMBS : public std::enable_shared_from_this<CGSTransitionMBS> {
public:
    ~CGSTransitionMBS();
    CGSTransitionMBS(const CGSTransitionMBS&) = delete;
    CGSTransitionMBS& operator=(const CGSTransitionMBS&) = delete;

    // Starts the animation over the given seconds; once only.
    void Invoke(float seconds);
    // Returns at once: the animation goes on from the event loop.
    void Wait(double seconds);
    // The program's hold ends; a transition never invoked takes its picture away now.
    void Release();

    // Stand-in internals.
    struct Animation;
    explicit CGSTransitionMBS(std::shared_ptr<Animation> animation);
    bool animating() const;

private:
    std::shared_ptr<Animation> m_animation;
    bool m_invoked = false;
    bool m_released = false;
};
using CGSTransitionPtr = std::shared_ptr<CGSTransitionMBS>;

class CGSConnectionMBS {
public:
    // Nil when the window is nil.
    CGSWindowPtr CGSWindow(fw::Window* window) const;
    CGSWindowPtr CGSWindow(fw::Window& window) const { return CGSWindow(&window); }
    // Always an object for a request that names a window, so callers that wait for one go on;
    // a window that is not on the screen changes without animation.
    CGSTransitionPtr NewTransition(const CGSTransitionRequestMBS& request) const;
};

// A transition of the whole window with no background and no background colour, as the program
// always asks for; null when the window is nil or the window server gives none.
CGSTransitionPtr NewWindowTransition(fw::Window* window, int type, int option);

namespace seams {

struct TransitionCall {
    fw::Window* window = nullptr;
    int type = 0;
    int option = 0;
    bool hasBackground = false;
    bool hasBackColor = false;
    bool animated = false; // a picture of the window was on the screen
    float invokedSeconds = -1; // -1 until Invoke
    bool waited = false;
    bool released = false;
};

// Every transition made since the last clear, oldest first.
const std::vector<TransitionCall>& transitionCalls();
void clearTransitionCalls();
// Transitions jump to their end at once instead of animating.
void setImmediateTransitions(bool immediate);
// False: the window server gives no transition objects (the callers' other path).
void setWindowServerTransitions(bool available);

// Each Invoke, in order: the transition's type and seconds.
struct InvokedTransition {
    int type;
    float seconds;
};
const std::vector<InvokedTransition>& invokedTransitions();
void clearInvokedTransitions();

} // namespace seams

} // namespace kit
