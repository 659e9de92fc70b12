#pragma once

#include "carbon/CarbonCore.h"

// Standard window commands of the Carbon stand-in, over the framework's windows.
namespace carbon {

// Carries out a command: "mini" minimises the front non-floating window, "zoom" toggles it
// between its user state and its standard (maximised) state, "bfrt" raises every visible
// window of the application. Other commands are not handled.
OSStatus ProcessHICommand(const HICommand* command);

// The frontmost window on screen (shown, not minimised) that is not floating; 0 when none.
WindowRef FrontNonFloatingWindow();
bool IsWindowCollapsed(WindowRef window);
bool IsWindowCollapsable(WindowRef window);
// The ideal size and standard state are not computed; the arguments may be null.
bool IsWindowInStandardState(WindowRef window, Point* ioIdealSize, Rect* outIdealStandardState);
OSStatus SetWindowUserState(WindowRef window, const Rect* userState);

} // namespace carbon
