#pragma once

#include "framework/FolderItem.h"
#include "framework/Menu.h"
#include "framework/Text.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QApplication;
class QObject;
class QSocketNotifier;
class QMenuBar;
class QMenu;
class QAction;

namespace fw {

class Window;
class KeyboardKeeper;

// The application object. The program derives its App from it; exactly one exists.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* instance();

    fw::MenuBar* MenuBar() const { return m_menuBar; }
    // Installs a bar; the bar is owned by whoever built it and outlives the app's use.
    void setMenuBar(fw::MenuBar* bar);

    FolderItem ExecutableFile() const;
    static void setExecutableFileOverride(const String& nativePath);
    // The bundle's PlugIns folder, beside MacOS; a program run from outside a bundle (a test)
    // names it.
    static String plugInsFolder();
    // A symbol of one of the bundle's plug-ins, the plug-in opened on first use and kept open
    // for the run; null when the plug-in or the symbol cannot be had.
    // Safe on any thread.
    static void* plugInSymbol(const char* fileName, const char* symbol);
    // Opens the plug-in on a thread of its own, so that its first use does not hold the window
    // while its libraries load; ready then runs on the window's thread, unless context has ended
    // first (at once when the plug-in is already open, or cannot be opened ahead). A use of the
    // plug-in meanwhile waits for the load. The load is waited for when the application ends.
    static void openPlugInAhead(const char* fileName, QObject* context, std::function<void()> ready);
    static void setPlugInsFolderOverride(const String& nativePath);

    // Handlers keyed by menu item Name; a handler returns true when it handled the command.
    void AddMenuHandler(const String& itemName, std::function<bool()> handler);
    bool handleMenu(const String& itemName, bool& found);

    // Ends the event loop with the exit code; tests may observe it through the hook.
    void Quit(int exitCode = 0);
    static void setQuitHook(std::function<void(int)> hook);
    bool quitRequested() const { return m_quitRequested; }
    // Whether the quit under way was asked for by a termination signal (a logout, a kill): no
    // one may be there to answer a box, and nothing may hold it.
    static bool quitBySignal();
    int exitCode() const { return m_exitCode; }

    // What the application ends besides what Kept holds (the Carbon layer's objects, a plug-in's
    // state) lets go in a hook added here. The hooks run, in the order added, then Kept ends
    // what it holds, when the application object goes; a run of windows without one ends with
    // runEndHooks.
    static void addEndHook(std::function<void()> hook);
    static void runEndHooks();

    // The application's Open event, raised before any window's open handler.
    virtual void Event_Open() { }

    // Front-to-back list of windows, hidden ones included.
    const std::vector<Window*>& windows() const { return m_windows; }
    Window* frontWindow() const;
    int WindowCount() const { return static_cast<int>(m_windows.size()); }
    Window* WindowAt(int index) const;

    // Runs each time a menu of the bar is about to show, after its items were brought up
    // to date (EnableMenu on the menu, then on its items) and its widget rebuilt; the
    // Carbon layer installs it at load to send the OS's enable-items event.
    static void setMenuShownHook(std::function<void(QMenu*)> hook);

    // Carries a menu command: front window, then the app, then the item's own action.
    void dispatchMenu(MenuItem* item);
    void dispatchMenu(const String& itemName);

    // Stand-in internals.
    bool started() const { return m_started; }
    void registerWindow(Window* w);
    void unregisterWindow(Window* w);
    void bringToFront(Window* w);
    void deferOpen(Window* w);
    void menuChanged(MenuItem* item);
    void setMenuHost(Window* w);
    Window* menuHost() const { return m_menuHost; }
    QMenuBar* renderedMenuBar() const { return m_qmenuBar; }
    // Every menu of the installed bar brought up to date, its titles shown at once: done as the
    // bar is entered (F10, Alt, a click), so no title changes under an open menu.
    void bringMenusUpToDate();
    // Raises Event_Open, then the open handlers of windows built during start-up.
    void start();
    // Holds the show of a window the Open event shows until the event is over (or an event
    // loop runs inside it); returns whether it was held. Only the windows still to be shown
    // then are drawn and mapped: one shown and hidden again in the same event never is.
    bool holdShow(Window* w);

private:
    void renderMenuBar();
    // The installed bar's menu titles brought in line with its menus' texts, in place.
    void refreshMenuTitles();
    void fillMenu(QMenu* menu, MenuItem* parent);
    void enableMenu(QMenu* menu, MenuItem* top);
    QAction* addItemAction(QMenu* menu, MenuItem* item);
    bool editFallback(const String& name);
    void showHeldWindows();

    // the menus' signals and the application's deferred calls end with it
    std::unique_ptr<QObject> m_context;
    KeyboardKeeper* m_keyboardKeeper = nullptr;
    fw::MenuBar* m_menuBar = nullptr;
    std::vector<std::pair<String, std::function<bool()>>> m_handlers;
    std::vector<Window*> m_windows;
    std::vector<Window*> m_pendingOpens;
    std::vector<Window*> m_heldShows;
    bool m_holdingShows = false;
    Window* m_menuHost = nullptr;
    QMenuBar* m_qmenuBar = nullptr;
    bool m_started = false;
    bool m_quitRequested = false;
    int m_exitCode = 0;
    bool m_renderQueued = false;
    bool m_enabling = false;
};

// What must be set before the toolkit's application object is made: the environment
// (settleEnvironment, unless settled already) and the sharing of GL contexts the web views' engine
// asks for. Runtime does it; a test's own main calls it before any thread starts.
void prepareApplication();

// Owns the GUI runtime; the program's main creates one and runs start-up through it. While it
// lives, SIGTERM, SIGHUP and SIGINT end the program as its Quit does (a signal the program was
// started ignoring stays ignored). One that comes while a quit is on its way, or once the runtime
// is ending, waits for it: it ends the program once the quit has gone on a second with a box (or
// another event loop run inside the quit) holding it, or five seconds whatever holds it.
class Runtime {
public:
    Runtime(int& argc, char** argv);
    ~Runtime();
    // Runs start-up, the application's Open event, the deferred window opens,
    // then the event loop. Returns the exit code. The application object ends with the
    // runtime, before the GUI does.
    int Run(const std::function<void()>& startup);
    // Everything but the event loop (tests pump events themselves).
    void Start(const std::function<void()>& startup);

private:
    // the font configuration loads on a second core while the toolkit starts
    std::thread m_fontSetup;
    std::unique_ptr<QApplication> m_app;
    // the session bus, which the accessibility bridge asks for when the first window is
    // built, is reached meanwhile on another core
    std::thread m_busSetup;
    std::unique_ptr<QSocketNotifier> m_signals;
};

} // namespace fw
