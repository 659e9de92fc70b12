#pragma once

#include "carbon/CarbonCore.h"

namespace fw {
class Window;
}

// Windows of the Carbon stand-in: a framework window seen as an OS window.
namespace carbon {

// Window attribute bits.
constexpr UInt32 kWindowCloseBoxAttribute = 1u << 0;
constexpr UInt32 kWindowHorizontalZoomAttribute = 1u << 1;
constexpr UInt32 kWindowVerticalZoomAttribute = 1u << 2;
constexpr UInt32 kWindowFullZoomAttribute = kWindowHorizontalZoomAttribute | kWindowVerticalZoomAttribute;
constexpr UInt32 kWindowCollapseBoxAttribute = 1u << 3;
constexpr UInt32 kWindowResizableAttribute = 1u << 4;
constexpr UInt32 kWindowUnifiedTitleAndToolbarAttribute = 1u << 7;
constexpr UInt32 kWindowMetalNoContentSeparatorAttribute = 1u << 11;
constexpr UInt32 kWindowRoundBottomBarCornersAttribute = 1u << 12;
constexpr UInt32 kWindowOpaqueForEventsAttribute = 1u << 18;

// The unified look the program's windows ask for when they open: title bar and toolbar as one,
// no line under the toolbar, clicks on transparent parts kept by the window.
constexpr UInt32 kWindowUnifiedLookAttributes =
    kWindowUnifiedTitleAndToolbarAttribute | kWindowMetalNoContentSeparatorAttribute | kWindowOpaqueForEventsAttribute;
static_assert(kWindowUnifiedLookAttributes == 0x40880);

// The reference of a framework window (made on first use; the same for the window's life).
WindowRef windowRefOf(fw::Window* window);

OSStatus ChangeWindowAttributes(WindowRef window, UInt32 setAttributes, UInt32 clearAttributes);
OSStatus GetWindowAttributes(WindowRef window, UInt32* outAttributes);
EventTargetRef GetWindowEventTarget(WindowRef window);

} // namespace carbon
