#pragma once

#include "framework/Picture.h"
#include "framework/Text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

class QWidget;
class QMainWindow;

namespace fw {

class Control;
class Toolbar;
class Graphics;
class DragItem;
class DragObserver;

// A window of the framework: one content area laid out in design coordinates,
// an optional toolbar, events as virtual handlers named like the framework's.
class Window {
public:
    // Frame kinds by number as window designs give them.
    enum Frame {
        Document = 0,
        MovableModal = 1,
        ModalDialog = 2,
        Floating = 3,
        PlainBox = 4,
        ShadowedBox = 5,
        GlobalFloating = 7,
        Sheet = 8
    };

    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Design values, applied by Layout before the window opens.
    String Title() const;
    void setTitle(const String& title);
    int Width() const;
    int Height() const;
    void setSize(int width, int height);
    void setWidth(int w) { setSize(w, Height()); }
    void setHeight(int h) { setSize(Width(), h); }
    int Left() const;
    int Top() const;
    void setLeft(int x);
    void setTop(int y);
    int FrameKind = Document;
    int Placement = 0; // 2 = centred on the main screen
    bool Resizable = false;
    bool CloseButton = true;
    bool MinimizeButton = true;
    bool MenuBarVisible = false;

    PicturePtr Backdrop() const { return m_backdrop; }
    void setBackdrop(const PicturePtr& pic);

    bool Visible() const { return m_visible; }
    void setVisible(bool visible);
    void Show();
    void Hide() { setVisible(false); }
    void Close();
    bool isClosed() const { return m_closed; }
    bool isOpened() const { return m_opened; }
    void Refresh();
    // Waits, at most maxMs, for the desktop to show the window, then paints it at once: for
    // a window that must be seen before long work on the main thread (the splash). Only the
    // window system's own events are taken meanwhile: no timer, socket or input handler runs.
    // Returns whether the window was painted.
    bool paintNow(int maxMs = 2000);
    void Minimize();
    void Restore();
    bool isMinimized() const;
    // Open, shown by the desktop and not minimised: what a snapshot or an overlay can use.
    bool isOnScreen() const;

    void AddMenuHandler(const String& itemName, std::function<bool()> handler);
    // A key combination in the menus' notation ("Cmd+Q") that runs the action while this
    // window is the active one, also when the window holding the menu bar is hidden.
    void AddKeyShortcut(const String& keys, std::function<void()> action);

    // Files and folders of this machine dropped anywhere on the window reach Event_DropObject.
    // Every file type is taken: the type name is kept for the program's sake only.
    void AcceptFileDrop(const String& fileType);
    bool handleMenu(const String& itemName, bool& found);

    Toolbar* toolbar() const { return m_toolbar; }

    // Weak handle under fw::WindowGuard (framework/Lifetimes.h), which code after a modal
    // dialog, a wait or a deferred call asks whether its window is still open.
    std::weak_ptr<bool> aliveToken() const { return m_alive; }

    // Gives the controls their tab order (toolbar first, then reading order: rows from the top,
    // left to right in a row) and pairs each control with the static text that names it.
    // Runs when the window opens; a window that moves its controls later may run it again.
    void arrangeKeyboard();

    // Draws the window's whole content into a graphics (printing).
    void DrawInto(Graphics& g, int x, int y);

    // Stand-in internals.
    QMainWindow* frameWidget() const;
    QWidget* contentWidget() const;
    void registerControl(Control* c);
    const std::vector<Control*>& controls() const { return m_controls; }
    void setToolbar(Toolbar* t);
    void buildAndOpen();
    void runOpen();
    // Shows a window whose show the application held (Application::holdShow), if it is still
    // to be shown.
    void showHeld();
    static Window* liveInstance(std::type_index type);
    // Every window not yet destroyed, closed ones included, oldest first.
    static const std::vector<Window*>& allWindows();
    // Told of each window once, when it closes or when it is destroyed without having closed:
    // what lies over a window without belonging to it (a fade) ends there, not on a dead window.
    // The pointer only names the window: when it is being destroyed, nothing of it may be used.
    static void addCloseObserver(std::function<void(Window*)> observer);

    // Events, named as the framework names them; defaults do nothing.
    virtual void Event_Open() { }
    // Asked before the window closes by the user's hand (appQuitting false) or because the
    // application quits (true, asked of every window before any closes); true keeps it open.
    virtual bool Event_CancelClose(bool /*appQuitting*/) { return false; }
    virtual void Event_Close() { }
    virtual bool Event_MouseDown(int, int) { return false; }
    virtual void Event_MouseUp(int, int) { }
    virtual void Event_MouseDrag(int, int) { }
    virtual bool Event_KeyDown(const String&) { return false; }
    virtual void Event_Activate() { }
    virtual void Event_Deactivate() { }
    virtual void Event_Minimize() { }
    virtual void Event_Restore() { }
    virtual void Event_Paint(Graphics&) { }
    virtual void Event_DropObject(DragItem&, int32_t) { }

protected:
    // Builds the controls, sets their design values, then binds their handlers.
    virtual void CreateControls() { }
    // Applies the window's design values; runs before CreateControls.
    virtual void Layout() { }

private:
    friend class WindowFrame;
    friend class ContentArea;
    template <class T> friend T* implicitInstance();
    void setLiveType(std::type_index type);
    void closedByUser();
    void tellClosed();
    bool pushDefaultButton();
    void applyVisibility();
    void placeOnFirstShow();

    struct Impl;
    std::unique_ptr<Impl> d;
    std::vector<Control*> m_controls;
    std::vector<std::pair<String, std::function<bool()>>> m_menuHandlers;
    std::unique_ptr<DragObserver> m_fileDrop;
    Toolbar* m_toolbar = nullptr;
    PicturePtr m_backdrop;
    std::shared_ptr<bool> m_alive;
    bool m_visible = true;
    bool m_closed = false;
    bool m_told = false;
    bool m_opened = false;
    bool m_placed = false;
    bool m_raiseWhenShown = false;
    bool m_hasLiveType = false;
};

// The window a box or dialog opened now belongs to: the modal dialog up, else the front window
// of the program, else the active one; null when none is shown.
QWidget* dialogOwner(const QWidget* besides = nullptr);

// Makes the top-level widget `top` transient for the window of `owner` (no parent: neither
// owns the other, and either may end first), so that a window manager keeps it in front of that
// window and gives it the keyboard focus. Call it after the widget's window flags are set; a
// null owner, or the widget's own window, leaves it as it is.
void keepInFrontOf(QWidget* top, QWidget* owner);

// The implicit instance of a window class: the live one, or a fresh one built and opened.
template <class T> T* implicitInstance()
{
    if (Window* live = Window::liveInstance(typeid(T)))
        return static_cast<T*>(live);
    T* w = new T();
    w->setLiveType(typeid(T));
    w->buildAndOpen();
    return w;
}

} // namespace fw
