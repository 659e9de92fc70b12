#pragma once

#include <cstdint>

namespace fw {
class Window;
}

// The Carbon calls the program makes, over the framework stand-in.
namespace carbon {

using OSStatus = int32_t;
using UInt32 = uint32_t;
using WindowRef = uint32_t; // small integer reference; 0 is none

constexpr OSStatus noErr = 0;
constexpr OSStatus errInvalidWindowRef = -5600;

// The reference of a framework window (made on first use).
WindowRef windowRefOf(fw::Window* window);
fw::Window* windowFromRef(WindowRef ref);

OSStatus ChangeWindowAttributes(WindowRef window, UInt32 setAttributes, UInt32 clearAttributes);
OSStatus GetWindowAttributes(WindowRef window, UInt32* attributes);
// Moves the window with the mouse from where it is now, as a drag of its title bar does.
OSStatus DragWindow(WindowRef window);

} // namespace carbon
