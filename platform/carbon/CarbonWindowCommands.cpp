/*
 * Carries out the standard window commands on framework windows. ProcessHICommand picks the action
 * by command ID. Minimise and zoom act on the window FrontNonFloatingWindow returns: the first
 * window in the application's list that is on screen and not floating. Zoom switches the frame
 * between maximised and normal, and on the way back applies any rectangle that SetWindowUserState
 * recorded for the window's reference. Minimise and zoom are allowed only by the attributes from
 * GetWindowAttributes, so program changes to those bits decide what each command may do.
 */
#include "carbon/CarbonWindowCommands.h"

#include "carbon/CarbonMenus.h"
#include "carbon/CarbonObjects.h"
#include "carbon/CarbonWindow.h"

#include "framework/Application.h"
#include "framework/Window.h"

#include <QMainWindow>

#include <map>
#include <vector>

namespace carbon {

namespace detail {
namespace {

// User states recorded by the program; references are never reused, so a closed
// window's entry is never met again.
std::map<WindowRef, Rect>& userStates()
{
    static std::map<WindowRef, Rect> m;
    return m;
}

// Hidden, minimised, unopened and closed windows all count as off screen.
bool onScreen(const fw::Window* w) { return w->isOpened() && !w->isClosed() && w->Visible() && !w->isMinimized(); }

OSStatus zoom(fw::Window* w)
{
    UInt32 attributes = 0;
    GetWindowAttributes(windowRefOf(w), &attributes);
    // Either zoom bit is enough, since the test is on any bit of the mask.
    if (!(attributes & kWindowFullZoomAttribute))
        return eventNotHandledErr;
    QMainWindow* frame = w->frameWidget();
    if (!frame->isMaximized()) {
        frame->showMaximized();
        return noErr;
    }
    frame->showNormal();
    auto it = userStates().find(windowRefOf(w));
    if (it != userStates().end()) {
        const Rect& r = it->second;
        // A state of top 40, left 100, bottom 440, right 700 gives a size of 600 by 400, and the
        // frame is then moved to x 100, y 40.
        w->setSize(r.right - r.left, r.bottom - r.top);
        QRect g = frame->geometry();
        g.moveTo(r.left, r.top);
        frame->setGeometry(g);
    }
    return noErr;
}

OSStatus bringAllToFront()
{
    fw::Application* app = fw::Application::instance();
    if (!app)
        return eventNotHandledErr;
    // back to front, so that the order among them stays as it was
    const std::vector<fw::Window*> windows = app->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        // Minimised or hidden windows are passed over, not restored.
        if (onScreen(*it))
            (*it)->Show();
    }
    return noErr;
}

} // namespace

void registerWindowCommandFunctions()
{
    CARBON_REGISTER(ProcessHICommand);
    CARBON_REGISTER(FrontNonFloatingWindow);
    CARBON_REGISTER(IsWindowCollapsed);
    CARBON_REGISTER(IsWindowCollapsable);
    CARBON_REGISTER(IsWindowInStandardState);
    CARBON_REGISTER(SetWindowUserState);
}

} // namespace detail

using namespace detail;

OSStatus ProcessHICommand(const HICommand* command)
{
    CARBON_STATUS_SEAM();
    if (!command)
        return paramErr;
    // Needs no front window, so it is checked before one is looked up.
    if (command->commandID == kHICommandBringAllToFront)
        return bringAllToFront();
    fw::Window* front = liveWindow(FrontNonFloatingWindow());
    if (command->commandID == kHICommandMinimizeWindow) {
        if (!front || !IsWindowCollapsable(windowRefOf(front)))
            return eventNotHandledErr;
        front->Minimize();
        return noErr;
    }
    if (command->commandID == kHICommandZoomWindow)
        return front ? zoom(front) : eventNotHandledErr;
    return eventNotHandledErr;
}

WindowRef FrontNonFloatingWindow()
{
    fw::Application* app = fw::Application::instance();
    if (!app)
        return 0;
    for (fw::Window* w : app->windows()) {
        if (onScreen(w) && w->FrameKind != fw::Window::Floating && w->FrameKind != fw::Window::GlobalFloating)
            return windowRefOf(w);
    }
    return 0;
}

bool IsWindowCollapsed(WindowRef window)
{
    fw::Window* w = liveWindow(window);
    return w && w->isMinimized();
}

bool IsWindowCollapsable(WindowRef window)
{
    UInt32 attributes = 0;
    return GetWindowAttributes(window, &attributes) == noErr && (attributes & kWindowCollapseBoxAttribute);
}

bool IsWindowInStandardState(WindowRef window, Point*, Rect*)
{
    fw::Window* w = liveWindow(window);
    // Only the maximised state counts; the point and rectangle arguments are not read.
    return w && w->frameWidget()->isMaximized();
}

OSStatus SetWindowUserState(WindowRef window, const Rect* userState)
{
    CARBON_STATUS_SEAM();
    if (!liveWindow(window))
        return errInvalidWindowRef;
    if (!userState)
        return paramErr;
    // A later call for the same reference replaces the earlier rectangle, which zoom uses only
    // when it restores.
    userStates()[window] = *userState;
    return noErr;
}

} // namespace carbon
