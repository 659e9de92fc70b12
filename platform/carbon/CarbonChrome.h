#pragma once

#include "carbon/CarbonCore.h"

#include <vector>

// Window bounds, animated transitions, content borders and window dragging.
namespace carbon {

using WindowRegionCode = UInt16;
constexpr WindowRegionCode kWindowStructureRgn = 32;

using WindowTransitionEffect = UInt32;
using WindowTransitionAction = UInt32;
constexpr WindowTransitionEffect kWindowSlideTransitionEffect = 3;
constexpr WindowTransitionAction kWindowResizeTransitionAction = 4;

// The whole window with its frame, in global screen coordinates. Only the structure
// region is known here.
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);

// Slides the window from its present structure bounds to bounds and returns when it is there.
OSStatus TransitionWindow(WindowRef window, WindowTransitionEffect effect, WindowTransitionAction action,
                          const Rect* bounds);

// The grey bands drawn across the top and the bottom of the window's content, under its controls.
OSStatus HIWindowSetContentBorderThickness(WindowRef window, const HIContentBorderMetrics* borderThickness);
// By value, as the program declares it; all zero for a window without a border or a stale reference.
HIContentBorderMetrics HIWindowGetContentBorderThickness(WindowRef window);

// Lets the user move the window with the mouse from startPoint (global, vertical first). The
// move goes on after the call returns, until the button is released; bounds is not used.
void DragWindow(WindowRef window, Point startPoint, const Rect* boundsRect);

namespace seams {

struct TransitionCall {
    WindowRef window;
    WindowTransitionEffect effect;
    WindowTransitionAction action;
    Rect bounds;
};
// Transitions jump to their end at once instead of animating.
void setImmediateTransitions(bool immediate);
const std::vector<TransitionCall>& transitionCalls();

struct DragCall {
    WindowRef window;
    Point startPoint;
    bool hasBounds;
};
const std::vector<DragCall>& dragCalls();

void clearChromeCalls();

} // namespace seams

} // namespace carbon
