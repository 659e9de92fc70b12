/*
 * Gives each fw::Window an integer WindowRef kept in a static table, so handle-based calls can
 * find the window again. Each entry holds the window's alive token weakly, and a ref whose window
 * is gone resolves to nothing, so the calls return errInvalidWindowRef. Attribute bits are kept
 * per entry, and only the unified title and toolbar bit reaches the QMainWindow frame.
 */
#include "carbon/Carbon.h"

#include "framework/Window.h"

#include <QMainWindow>
#include <QWindow>

#include <map>

namespace carbon {

namespace {
struct WindowEntry {
    std::weak_ptr<bool> alive;
    fw::Window* window = nullptr;
    UInt32 attributes = 0;
};
std::map<WindowRef, WindowEntry>& windows()
{
    static std::map<WindowRef, WindowEntry> table;
    return table;
}
WindowRef g_next = 1;

WindowEntry* entry(WindowRef ref)
{
    auto it = windows().find(ref);
    // Null for unknown refs, expired tokens, or a token that now holds false.
    if (it == windows().end() || it->second.alive.expired() || !*it->second.alive.lock())
        return nullptr;
    return &it->second;
}

constexpr UInt32 kUnifiedTitleAndToolbar = 1u << 7;
} // namespace

WindowRef windowRefOf(fw::Window* window)
{
    if (!window)
        return 0;
    for (auto& [ref, e] : windows()) {
        if (e.window == window && !e.alive.expired() && *e.alive.lock())
            return ref;
    }
    // Refs count up from 1 and are never reused, so 0 stays free for a null window.
    const WindowRef ref = g_next++;
    windows()[ref] = WindowEntry{window->aliveToken(), window, 0};
    return ref;
}

fw::Window* windowFromRef(WindowRef ref)
{
    WindowEntry* e = entry(ref);
    return e ? e->window : nullptr;
}

OSStatus ChangeWindowAttributes(WindowRef window, UInt32 setAttributes, UInt32 clearAttributes)
{
    WindowEntry* e = entry(window);
    if (!e)
        return errInvalidWindowRef;
    // Sets first, then clears: a bit present in both masks ends up cleared.
    e->attributes = (e->attributes | setAttributes) & ~clearAttributes;
    e->window->frameWidget()->setUnifiedTitleAndToolBarOnMac((e->attributes & kUnifiedTitleAndToolbar) != 0);
    return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, UInt32* attributes)
{
    WindowEntry* e = entry(window);
    if (!e || !attributes)
        return errInvalidWindowRef;
    *attributes = e->attributes;
    return noErr;
}

OSStatus DragWindow(WindowRef window)
{
    WindowEntry* e = entry(window);
    if (!e)
        return errInvalidWindowRef;
    if (QWindow* handle = e->window->frameWidget()->windowHandle())
        handle->startSystemMove();
    return noErr;
}

} // namespace carbon
