/*
 * Gives each framework window a window reference and keeps the attribute changes the program makes
 * to it. windowRefOf finds or makes the reference, recorded in a static map keyed by the window's
 * address, and liveEntry refuses any reference whose guard says the window is gone. A window's
 * attributes are worked out from its design, then the program's set bits added and its cleared
 * bits removed. ChangeWindowAttributes updates both masks and then applies the merged unified
 * title-and-toolbar bit to the window's frame.
 */
#include "carbon/CarbonWindow.h"

#include "carbon/CarbonObjects.h"

#include "framework/Lifetimes.h"
#include "framework/Window.h"

#include <QMainWindow>

#include <map>

namespace carbon {

namespace detail {
namespace {

struct WindowObject : Object {
    fw::WindowGuard guard;
    fw::Window* window = nullptr;
    UInt32 setMask = 0;
    UInt32 clearMask = 0;
};

std::map<fw::Window*, WindowRef>& refsByWindow()
{
    static std::map<fw::Window*, WindowRef> m;
    return m;
}

WindowObject* liveEntry(WindowRef ref)
{
    auto* w = as<WindowObject>(ref);
    if (!w)
        return nullptr;
    if (!w->guard.exists())
        return nullptr;
    return w;
}

// What the window's design gives, before any change by the program.
UInt32 designAttributes(const fw::Window& w)
{
    UInt32 a = 0;
    if (w.CloseButton)
        a |= kWindowCloseBoxAttribute;
    // Collapse and zoom bits come only with the Document frame kind, so a resizable floating
    // window reports neither.
    if (w.MinimizeButton && w.FrameKind == fw::Window::Document)
        a |= kWindowCollapseBoxAttribute;
    if (w.Resizable && w.FrameKind == fw::Window::Document)
        a |= kWindowFullZoomAttribute | kWindowResizableAttribute;
    return a;
}

} // namespace

fw::Window* liveWindow(WindowRef ref)
{
    WindowObject* w = liveEntry(ref);
    return w ? w->window : nullptr;
}

void registerWindowFunctions()
{
    CARBON_REGISTER(ChangeWindowAttributes);
    CARBON_REGISTER(GetWindowAttributes);
    CARBON_REGISTER(GetWindowEventTarget);
}

} // namespace detail

using namespace detail;

WindowRef windowRefOf(fw::Window* window)
{
    if (!window)
        return 0;
    auto& refs = refsByWindow();
    auto it = refs.find(window);
    if (it != refs.end() && liveEntry(it->second))
        return it->second;
    // a new window may live at the address of a closed one
    if (it != refs.end())
        destroy(it->second);
    auto w = std::make_unique<WindowObject>();
    w->guard = fw::WindowGuard(window);
    w->window = window;
    w->immortal = true;
    const WindowRef ref = insert(std::move(w));
    refs[window] = ref;
    return ref;
}

OSStatus ChangeWindowAttributes(WindowRef window, UInt32 setAttributes, UInt32 clearAttributes)
{
    CARBON_STATUS_SEAM();
    WindowObject* w = liveEntry(window);
    if (!w)
        return errInvalidWindowRef;
    // A bit set here leaves the clear mask and a bit cleared leaves the set mask, so the last call
    // wins: setting 0x80 and then clearing it gives set 0 and clear 0x80.
    w->setMask = (w->setMask | setAttributes) & ~clearAttributes;
    w->clearMask = (w->clearMask | clearAttributes) & ~setAttributes;
    UInt32 now = 0;
    // Reads the merged result rather than setAttributes, so the unified look follows earlier calls
    // as well as this one.
    GetWindowAttributes(window, &now);
    w->window->frameWidget()->setUnifiedTitleAndToolBarOnMac((now & kWindowUnifiedTitleAndToolbarAttribute) != 0);
    return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, UInt32* outAttributes)
{
    CARBON_STATUS_SEAM();
    WindowObject* w = liveEntry(window);
    if (!w || !outAttributes)
        return errInvalidWindowRef;
    *outAttributes = (designAttributes(*w->window) | w->setMask) & ~w->clearMask;
    return noErr;
}

// A stale or zero reference gives 0.
EventTargetRef GetWindowEventTarget(WindowRef window) { return liveEntry(window) ? targetOf(window) : 0; }

} // namespace carbon
