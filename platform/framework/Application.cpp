#include "framework/Application.h"

#include "framework/Environment.h"
#include "framework/FolderItem.h"
#include "framework/HTMLViewer.h"
#include "framework/KeyText.h"
#include "framework/KeyboardAccess.h"
#include "framework/Lifetimes.h"
#include "framework/SingleInstance.h"
#include "framework/System.h"
#include "framework/Window.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QKeySequence>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QTextBrowser>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <time.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>

namespace fw {

namespace {
Application* g_app = nullptr;
String g_exeOverride;
std::function<void(int)> g_quitHook;
// Where the program stands toward its end, for the signal handler: no quit; a quit asked for by
// a signal the event loop has not taken up yet; a quit under way (taken up, asked for by the
// program, or the teardown).
enum QuitStage : int { kNoQuit, kQuitAsked, kQuitUnderWay };
std::atomic<int> g_quitStage = kNoQuit;
// Since when (monotonic nanoseconds) the quit has been asked for or under way.
std::atomic<int64_t> g_quitSince = 0;
// A signal that came while a quit was asked for or under way: the program ends by it if that
// quit is held past its time.
std::atomic<int> g_heldSignal = 0;
// The quit under way was taken up from a signal.
bool g_quitBySignal = false;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "read inside a signal handler");

int64_t monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The quit's time starts now, unless a quit was already under way.
void quitUnderWay()
{
    if (g_quitStage.load() == kQuitUnderWay)
        return;
    g_quitSince = monotonicNs();
    g_quitStage = kQuitUnderWay;
}

// Constant-initialised: other layers add their hooks while they load.
constinit std::vector<std::function<void()>> g_endHooks;

std::function<void(QMenu*)>& menuShownHook()
{
    static std::function<void(QMenu*)> hook;
    return hook;
}

void enableItems(MenuItem* parent)
{
    for (int i = 0; i < parent->Count(); ++i) {
        MenuItem* item = parent->Item(i);
        item->EnableMenu();
        enableItems(item);
    }
}

} // namespace

namespace {
// A menu title as text: its '&' is no mnemonic
QString escapedText(const String& text)
{
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}
} // namespace

QString shortcutKeys(const String& keys)
{
    QString k = QString::fromStdString(keys);
    k.replace("Cmd+", "Ctrl+", Qt::CaseInsensitive);
    return k;
}

Application::Application()
    : m_context(std::make_unique<QObject>())
    , m_keyboardKeeper(installKeyboardKeeper())
{
    g_app = this;
}

Application::~Application()
{
    removeKeyboardKeeper(m_keyboardKeeper);
    runEndHooks();
    if (g_app == this)
        g_app = nullptr;
}

Application* Application::instance() { return g_app; }

void Application::setMenuBar(fw::MenuBar* bar)
{
    // the bar in place again (each record shown installs it once more): its widgets stay, so
    // a menu open from the keyboard stays open and the bar keeps its keyboard mode
    if (bar == m_menuBar && m_qmenuBar && m_menuHost && m_menuHost->frameWidget()->menuWidget() == m_qmenuBar) {
        refreshMenuTitles();
        return;
    }
    m_menuBar = bar;
    renderMenuBar();
}

FolderItem Application::ExecutableFile() const
{
    if (!g_exeOverride.empty())
        return FolderItem(g_exeOverride);
    return FolderItem(QCoreApplication::applicationFilePath().toStdString());
}

void Application::setExecutableFileOverride(const String& nativePath) { g_exeOverride = nativePath; }

namespace {
String g_plugInsOverride;
}

String Application::plugInsFolder()
{
    if (!g_plugInsOverride.empty())
        return g_plugInsOverride;
    const FolderItem exe(g_exeOverride.empty() ? QCoreApplication::applicationFilePath().toStdString() : g_exeOverride);
    return exe.Parent().Parent().Child("PlugIns").NativePath();
}

void Application::setPlugInsFolderOverride(const String& nativePath) { g_plugInsOverride = nativePath; }

namespace {

// A plug-in being opened, or opened, on a thread of its own. The thread only opens the file;
// everything else here is done on the window's thread, but for `opened`, which any thread may
// wait on.
struct AheadLoad {
    std::thread thread;
    std::shared_future<void> opened;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

std::mutex g_aheadMutex;

std::map<std::string, AheadLoad>& aheadLoads()
{
    static std::map<std::string, AheadLoad> loads;
    return loads;
}

// On the window's thread, once a load ahead is over: who waited for it is told.
void aheadOpened(const std::string& fileName)
{
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
    {
        const std::lock_guard lock(g_aheadMutex);
        const auto it = aheadLoads().find(fileName);
        if (it == aheadLoads().end())
            return;
        if (it->second.thread.joinable())
            it->second.thread.join();
        waiting.swap(it->second.waiting);
    }
    for (auto& [context, ready] : waiting) {
        if (context)
            ready();
    }
}

// A load still running when the application ends is waited for: its thread may not outlive it.
void endAheadLoads()
{
    const std::lock_guard lock(g_aheadMutex);
    for (auto& [name, load] : aheadLoads()) {
        if (load.thread.joinable())
            load.thread.join();
        load.waiting.clear();
    }
}

} // namespace

void* Application::plugInSymbol(const char* fileName, const char* symbol)
{
    std::shared_future<void> opened;
    {
        const std::lock_guard lock(g_aheadMutex);
        const auto it = aheadLoads().find(fileName);
        if (it != aheadLoads().end())
            opened = it->second.opened;
    }
    // the loader would wait for the other thread's open too; waiting here says so
    if (opened.valid())
        opened.wait();
    const String path = plugInsFolder() + "/" + fileName;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return lib ? dlsym(lib, symbol) : nullptr;
}

void Application::openPlugInAhead(const char* fileName, QObject* context, std::function<void()> ready)
{
    std::unique_lock lock(g_aheadMutex);
    auto& loads = aheadLoads();
    const auto it = loads.find(fileName);
    if (it != loads.end()) {
        if (it->second.thread.joinable()) {
            it->second.waiting.emplace_back(context, std::move(ready));
            return;
        }
        lock.unlock();
        ready();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        lock.unlock();
        ready();
        return;
    }
    static const bool endHookAdded = (addEndHook(endAheadLoads), true);
    (void)endHookAdded;
    // the path is had here: the toolkit's answer about the executable is not for other threads
    const String path = plugInsFolder() + "/" + fileName;
    auto done = std::make_shared<std::promise<void>>();
    AheadLoad load;
    load.opened = done->get_future().share();
    try {
        load.thread = std::thread([path, done, app, name = std::string(fileName)] {
            // kept open for the run, as plugInSymbol keeps it: its next open only counts
            (void)dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            done->set_value();
            QMetaObject::invokeMethod(
                app, [name] { aheadOpened(name); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // no thread to be had: the first use opens it, as without a load ahead
        lock.unlock();
        ready();
        return;
    }
    load.waiting.emplace_back(context, std::move(ready));
    loads.emplace(fileName, std::move(load));
}

void Application::AddMenuHandler(const String& itemName, std::function<bool()> handler)
{
    m_handlers.emplace_back(itemName, std::move(handler));
}

bool Application::handleMenu(const String& itemName, bool& found)
{
    for (auto& [name, handler] : m_handlers) {
        if (textEquals(name, itemName)) {
            found = true;
            return handler();
        }
    }
    found = false;
    return false;
}

void Application::Quit(int exitCode)
{
    if (m_quitRequested)
        return;
    // every window is asked before any closes; one that says no keeps the application running
    std::vector<Window*> asked = m_windows;
    for (Window* w : asked) {
        if (std::find(m_windows.begin(), m_windows.end(), w) != m_windows.end() && !w->isClosed() &&
            w->Event_CancelClose(true))
            return;
    }
    m_quitRequested = true;
    quitUnderWay();
    m_exitCode = exitCode;
    // windows close first, so their close handlers save what they hold
    std::vector<Window*> open = m_windows;
    for (Window* w : open) {
        if (std::find(m_windows.begin(), m_windows.end(), w) != m_windows.end() && !w->isClosed())
            w->Close();
    }
    if (g_quitHook) {
        g_quitHook(exitCode);
        return;
    }
    QCoreApplication::exit(exitCode);
}

void Application::setQuitHook(std::function<void(int)> hook) { g_quitHook = std::move(hook); }

bool Application::quitBySignal() { return g_quitBySignal; }

void Application::addEndHook(std::function<void()> hook) { g_endHooks.push_back(std::move(hook)); }

void Application::runEndHooks()
{
    const std::vector<std::function<void()>> hooks = g_endHooks;
    for (const auto& hook : hooks)
        hook();
    // what is still sending, fading or waiting to be deleted ends with the application
    Kept::endAll();
}

Window* Application::frontWindow() const
{
    for (Window* w : m_windows) {
        if (w->Visible() && !w->isClosed())
            return w;
    }
    return nullptr;
}

Window* Application::WindowAt(int index) const
{
    if (index < 0 || index >= WindowCount())
        return nullptr;
    return m_windows[static_cast<std::size_t>(index)];
}

void Application::registerWindow(Window* w) { m_windows.insert(m_windows.begin(), w); }

void Application::unregisterWindow(Window* w)
{
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), w), m_windows.end());
    m_pendingOpens.erase(std::remove(m_pendingOpens.begin(), m_pendingOpens.end(), w), m_pendingOpens.end());
    m_heldShows.erase(std::remove(m_heldShows.begin(), m_heldShows.end(), w), m_heldShows.end());
    if (m_menuHost == w) {
        m_menuHost = nullptr;
        m_qmenuBar = nullptr;
    }
}

void Application::bringToFront(Window* w)
{
    auto it = std::find(m_windows.begin(), m_windows.end(), w);
    if (it == m_windows.end() || it == m_windows.begin())
        return;
    m_windows.erase(it);
    m_windows.insert(m_windows.begin(), w);
}

void Application::deferOpen(Window* w) { m_pendingOpens.push_back(w); }

void Application::start()
{
    // windows made by the Open event itself open at once; those built during
    // start-up (the default window) open after it, in creation order
    m_started = true;
    m_holdingShows = true;
    // an event loop run inside the Open event (a modal message) maps what it showed so far
    later(m_context.get(), [this] { showHeldWindows(); });
    Event_Open();
    showHeldWindows();
    // what the Open event showed (a splash) is on screen before the start-up windows do
    // their long work (the catalogue load) on this thread
    const std::vector<Window*> shown = m_windows;
    for (Window* w : shown) {
        if (std::find(m_windows.begin(), m_windows.end(), w) != m_windows.end() && w->isOnScreen())
            w->paintNow();
    }
    std::vector<Window*> pending;
    pending.swap(m_pendingOpens);
    for (Window* w : pending)
        w->runOpen();
}

bool Application::holdShow(Window* w)
{
    if (!m_holdingShows)
        return false;
    if (std::find(m_heldShows.begin(), m_heldShows.end(), w) == m_heldShows.end())
        m_heldShows.push_back(w);
    return true;
}

void Application::showHeldWindows()
{
    m_holdingShows = false;
    std::vector<Window*> held;
    held.swap(m_heldShows);
    for (Window* w : held) {
        // a window closed meanwhile has left the list
        if (std::find(m_windows.begin(), m_windows.end(), w) != m_windows.end())
            w->showHeld();
    }
}

void Application::setMenuHost(Window* w)
{
    m_menuHost = w;
    m_qmenuBar = nullptr;
    renderMenuBar();
}

void Application::setMenuShownHook(std::function<void(QMenu*)> hook) { menuShownHook() = std::move(hook); }

void Application::menuChanged(MenuItem* item)
{
    // a menu that changes while it is brought up to date is rebuilt right after; a new bar
    // now would close it as it opens
    // a bar being built while another is installed changes nothing on screen
    if (m_enabling || m_renderQueued || !m_menuBar || !m_menuBar->Holds(item))
        return;
    m_renderQueued = true;
    later(m_context.get(), [this] {
        m_renderQueued = false;
        renderMenuBar();
    });
}

void Application::dispatchMenu(const String& itemName)
{
    if (!m_menuBar)
        return;
    if (MenuItem* item = m_menuBar->Find(itemName))
        dispatchMenu(item);
}

void Application::dispatchMenu(MenuItem* item)
{
    const String name = item->Name;
    bool found = false;
    if (Window* front = frontWindow()) {
        if (front->handleMenu(name, found))
            return;
    }
    if (handleMenu(name, found))
        return;
    if (item->Action())
        return;
    editFallback(name);
}

namespace {
// Runs an Edit menu command on a text control; QLineEdit, QTextEdit and QPlainTextEdit name
// their commands alike, only clearing differs.
template <typename Editor, typename Clear> bool runEditCommand(Editor* editor, const String& name, Clear clear)
{
    // a read-only text (a licence) is only read: the commands that change it do nothing
    const bool changes = textEquals(name, "EditCut") || textEquals(name, "EditPaste") ||
        textEquals(name, "EditClear") || textEquals(name, "EditUndo");
    if (changes && editor->isReadOnly())
        return true;
    if (textEquals(name, "EditCut"))
        editor->cut();
    else if (textEquals(name, "EditCopy"))
        editor->copy();
    else if (textEquals(name, "EditPaste"))
        editor->paste();
    else if (textEquals(name, "EditClear"))
        clear(editor);
    else if (textEquals(name, "EditSelectAll"))
        editor->selectAll();
    else if (textEquals(name, "EditUndo"))
        editor->undo();
    else
        return false;
    return true;
}

template <typename Editor> void clearSelection(Editor* editor) { editor->textCursor().removeSelectedText(); }
} // namespace

bool Application::editFallback(const String& name)
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return runEditCommand(line, name, [](QLineEdit* l) { l->del(); });
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return runEditCommand(text, name, clearSelection<QTextEdit>);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return runEditCommand(plain, name, clearSelection<QPlainTextEdit>);
    return false;
}

void Application::fillMenu(QMenu* menu, MenuItem* parent)
{
    menu->clear();
    for (int i = 0; i < parent->Count(); ++i) {
        MenuItem* item = parent->Item(i);
        // application-menu items are shown in the application menu only
        if (item->role() != MenuItem::Role::Normal)
            continue;
        if (item->IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        const QString text = QString::fromStdString(item->Text);
        if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(text);
            fillMenu(sub, item);
            continue;
        }
        addItemAction(menu, item);
    }
}

QAction* Application::addItemAction(QMenu* menu, MenuItem* item)
{
    QAction* act = menu->addAction(QString::fromStdString(item->Text));
    act->setObjectName(QString::fromStdString(item->Name));
    act->setEnabled(item->AutoEnable || item->Enabled);
    act->setCheckable(item->Checked);
    act->setChecked(item->Checked);
    if (!item->KeyboardShortcut.empty()) {
        act->setShortcut(QKeySequence(shortcutKeys(item->KeyboardShortcut)));
        // shortcuts of the one bar work in every window
        act->setShortcutContext(Qt::ApplicationShortcut);
    }
    QObject::connect(act, &QAction::triggered, m_context.get(), [this, item] {
        // the item may be gone if the bar changed meanwhile
        if (m_menuBar && m_menuBar->Holds(item))
            dispatchMenu(item);
    });
    return act;
}

void Application::renderMenuBar()
{
    if (!m_menuBar || !m_menuHost || m_menuHost->isClosed())
        return;
    QMainWindow* host = m_menuHost->frameWidget();
    auto* bar = new QMenuBar();
    // Items of the application menu are gathered from every top menu, as the desktop they come from does.
    std::vector<MenuItem*> appItems;
    MenuItem* prefs = nullptr;
    MenuItem* quit = nullptr;
    std::function<void(MenuItem*)> gather = [&](MenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            MenuItem* item = parent->Item(i);
            switch (item->role()) {
            case MenuItem::Role::ApplicationMenu:
                appItems.push_back(item);
                break;
            case MenuItem::Role::Preferences:
                prefs = item;
                break;
            case MenuItem::Role::Quit:
                quit = item;
                break;
            default:
                gather(item);
                break;
            }
        }
    };
    gather(m_menuBar);
    if (!appItems.empty() || prefs || quit) {
        QMenu* appMenu = bar->addMenu(QStringLiteral("Lunavelt"));
        auto addOne = [&](MenuItem* item) {
            if (item->IsSeparator()) {
                appMenu->addSeparator();
                return;
            }
            const QString text = QString::fromStdString(item->Text);
            if (item->Count() > 0) {
                QMenu* sub = appMenu->addMenu(text);
                fillMenu(sub, item);
                return;
            }
            addItemAction(appMenu, item);
        };
        for (MenuItem* item : appItems)
            addOne(item);
        if (prefs) {
            appMenu->addSeparator();
            addOne(prefs);
        }
        if (quit) {
            appMenu->addSeparator();
            addOne(quit);
        }
    }
    for (int i = 0; i < m_menuBar->Count(); ++i) {
        MenuItem* top = m_menuBar->Item(i);
        QMenu* menu = bar->addMenu(escapedText(top->Text));
        menu->setObjectName(QString::fromStdString(top->Name));
        fillMenu(menu, top);
        QObject::connect(menu, &QMenu::aboutToShow, m_context.get(), [this, menu, top] {
            if (!m_menuBar || m_menuBar->IndexOf(top) < 0)
                return;
            enableMenu(menu, top);
        });
    }
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text().replace(QLatin1String("&&"), QLatin1String("&"));
    giveKeyboardAccess(bar, titles);
    host->setMenuBar(bar); // deletes the previous bar
    m_qmenuBar = bar;
    // a window on screen would show its new bar one event-loop turn later: until then F10 and
    // Alt with a letter would find no bar to open
    if (host->isVisible() && !bar->isVisible()) {
        bar->setVisible(true);
        if (QLayout* layout = host->layout())
            layout->activate();
    }
}

void Application::refreshMenuTitles()
{
    if (!m_menuBar || !m_qmenuBar)
        return;
    for (int i = 0; i < m_menuBar->Count(); ++i) {
        MenuItem* top = m_menuBar->Item(i);
        const QString title = QString::fromStdString(top->Text);
        for (QAction* a : m_qmenuBar->actions()) {
            QMenu* menu = a->menu();
            if (menu && menu->objectName() == QString::fromStdString(top->Name) && menuTitle(menu) != title)
                retitleMenu(m_qmenuBar, menu, title);
        }
    }
}

namespace {
struct Enabling {
    bool& flag;
    ~Enabling() { flag = false; }
};
} // namespace

void Application::bringMenusUpToDate()
{
    if (!m_menuBar || !m_qmenuBar || m_enabling)
        return;
    {
        const Enabling enabling{m_enabling = true};
        for (int i = 0; i < m_menuBar->Count(); ++i) {
            MenuItem* top = m_menuBar->Item(i);
            top->EnableMenu();
            enableItems(top);
        }
    }
    refreshMenuTitles();
    showMenuTitles(m_qmenuBar);
}

// The menu first (it may add or remove items), then its items, then the widget; the OS
// side (marks) comes last, on the rebuilt widget.
void Application::enableMenu(QMenu* menu, MenuItem* top)
{
    {
        const Enabling enabling{m_enabling = true};
        top->EnableMenu();
        enableItems(top);
    }
    if (m_qmenuBar)
        retitleMenu(m_qmenuBar, menu, QString::fromStdString(top->Text));
    fillMenu(menu, top);
    if (menuShownHook())
        menuShownHook()(menu);
}

namespace {

// The platform's style, with the toolbar's overflow chevron drawn here: the style's own icon
// is read through the image plug-ins, and loading them all cost more at start-up than
// building the main window.
class ProgramStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        QPixmap pix(16, 16);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(70, 70, 70), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (which == SP_ToolBarVerticalExtensionButton)
            p.translate(16, 0), p.rotate(90);
        for (const qreal x : {4.0, 8.5})
            p.drawPolyline(QPolygonF({QPointF(x, 4), QPointF(x + 3.5, 8), QPointF(x, 12)}));
        return QIcon(pix);
    }
};

} // namespace

namespace {

QApplication* newApplication(int& argc, char** argv)
{
    prepareApplication();
    return new QApplication(argc, argv);
}

// An empty thread when none can be had: the caller's thread then does the work when it
// first needs it.
std::thread sideThread(void (*work)())
{
    try {
        return std::thread(work);
    } catch (const std::system_error&) {
        return std::thread();
    }
}

// The environment is settled first: the font configuration reads HOME and XDG_CACHE_HOME on its
// own thread, and setenv must not run beside a reader.
std::thread settleThenLoadFonts()
{
    settleEnvironment();
    return sideThread([] { FcInit(); });
}

void joinIfRunning(std::thread& t)
{
    if (t.joinable())
        t.join();
}

// A signal only writes a byte here; the event loop reads it and quits. Made once and never
// closed, so a handler running on another thread never writes to a closed or reused descriptor.
int g_signalPipe[2] = {-1, -1};

// How long a quit may take before a signal that comes meanwhile is taken to mean that it is
// held by a box nobody answers, or another event loop run inside it. A logout sends SIGTERM and
// SIGHUP at once, and Ctrl+C is often pressed twice: those only wait for the quit the first
// started.
constexpr int64_t kQuitTimeNs = 1'000'000'000;
// A quit that no event loop holds (a start or a teardown at work) is only slow, on a busy
// machine; such a signal ends it only once it has gone on this long, as one that does not end.
constexpr int64_t kStuckQuitTimeNs = 5'000'000'000;

// Fires at the ends of those times once a signal waits on the quit. Made before the handlers
// that use it are installed.
timer_t g_quitTimer{};
std::atomic<bool> g_haveQuitTimer = false;

// Whether the program's own event loop (Runtime::Run's) runs: a quit ends it, so it never holds
// one. Read and written on the window's thread only.
bool g_inProgramLoop = false;

[[noreturn]] void endBySignal(int signal)
{
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    // blocked while a handler runs: it ends the program as soon as it is let through
    ::raise(signal);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
    // only if it could not
    ::_exit(128 + signal);
}

// A signal waits on the quit asked for or under way. Once the quit's time is over, the window's
// thread is asked (a byte in the pipe) whether an event loop holds it: one that runs reads the
// byte and answers (endIfALoopHolds), one at work without a loop does not. Once the longer time
// is over too, the quit does not end and the signal ends the program. The timer comes back here
// at the end of each time.
void endIfHeld()
{
    const int signal = g_heldSignal.load();
    if (signal == 0 || g_quitStage.load() == kNoQuit)
        return;
    const int64_t since = g_quitSince.load();
    const int64_t now = monotonicNs();
    if (!g_haveQuitTimer.load() || now >= since + kStuckQuitTimeNs)
        endBySignal(signal);
    int64_t due = since + kQuitTimeNs;
    if (now >= due) {
        const char byte = 1;
        (void)!::write(g_signalPipe[1], &byte, 1);
        due = since + kStuckQuitTimeNs;
    }
    itimerspec at{};
    at.it_value.tv_sec = due / 1'000'000'000;
    at.it_value.tv_nsec = due % 1'000'000'000;
    if (::timer_settime(g_quitTimer, TIMER_ABSTIME, &at, nullptr) != 0)
        endBySignal(signal);
}

// On the window's thread, from an event loop: a quit under way past its time, with this loop
// run inside it (a box, a menu, a drag), is held, and the signal that waits on it ends the
// program.
void endIfALoopHolds()
{
    const int signal = g_heldSignal.load();
    if (signal == 0 || g_quitStage.load() != kQuitUnderWay || monotonicNs() < g_quitSince.load() + kQuitTimeNs)
        return;
    const int loops = QThread::currentThread()->loopLevel() - (g_inProgramLoop ? 1 : 0);
    if (loops > 0)
        endBySignal(signal);
}

// The first signal asks the event loop for a quit; one that comes while a quit is asked for or
// under way waits on it (endIfHeld). Without that wait a quit held by a box, or a start or a
// teardown that does not return, would leave only SIGKILL.
void onTerminationSignal(int signal)
{
    const int saved = errno;
    if (g_quitStage.load() == kNoQuit) {
        g_quitSince = monotonicNs();
        int none = kNoQuit;
        if (g_quitStage.compare_exchange_strong(none, kQuitAsked)) {
            const char byte = 1;
            (void)!::write(g_signalPipe[1], &byte, 1);
            errno = saved;
            return;
        }
    }
    int none = 0;
    g_heldSignal.compare_exchange_strong(none, signal);
    endIfHeld();
    errno = saved;
}

void onQuitTimer(int)
{
    const int saved = errno;
    endIfHeld();
    errno = saved;
}

// At a logout, a kill or Ctrl+C in a terminal the program ends as its Quit ends it: the windows
// save what they hold and what the application keeps (a burn and its unfinished image) ends.
std::unique_ptr<QSocketNotifier> quitOnTerminationSignals()
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) { }
        if (g_quitStage.load() != kQuitAsked) {
            endIfALoopHolds();
            return;
        }
        if (Application* app = Application::instance()) {
            // taken up: the quit's time starts now
            g_quitSince = monotonicNs();
            g_quitStage = kQuitUnderWay;
            g_quitBySignal = !app->quitRequested();
            app->Quit(0);
            // a window refused: the program goes on, and the next signal asks again
            if (!app->quitRequested()) {
                g_heldSignal = 0;
                g_quitStage = kNoQuit;
                g_quitBySignal = false;
            }
        } else {
            QCoreApplication::exit(0);
        }
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&action.sa_mask, signal);
    // the timer and its handler first: the termination handlers use both
    if (!g_haveQuitTimer.load()) {
        struct sigaction timerAction = action;
        timerAction.sa_handler = onQuitTimer;
        sigevent event = {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        if (::timer_create(CLOCK_MONOTONIC, &event, &g_quitTimer) == 0) {
            if (::sigaction(SIGALRM, &timerAction, nullptr) == 0)
                g_haveQuitTimer = true;
            else
                ::timer_delete(g_quitTimer);
        }
    }
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        // started with nohup, or in the background of a script: what was ignored stays so
        struct sigaction was = {};
        if (::sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    return notifier;
}

} // namespace

void prepareApplication()
{
    // settled already where a thread runs (Runtime); a test's main has none yet
    settleEnvironment();
    // the web views' engine asks for a shared GL context
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

Runtime::Runtime(int& argc, char** argv)
    : m_fontSetup(settleThenLoadFonts())
    , m_app(newApplication(argc, argv))
    , m_busSetup(sideThread([] { (void)QDBusConnection::sessionBus(); }))
    , m_signals(quitOnTerminationSignals())
{
    // done before the first window measures a text, so the toolkit finds it loaded
    joinIfRunning(m_fontSetup);
    QApplication::setStyle(new ProgramStyle);
    QCoreApplication::setApplicationName(QStringLiteral("Lunavelt"));
    QApplication::setQuitOnLastWindowClosed(false);
}

Runtime::~Runtime()
{
    // what ends from here on is the teardown, the end of a quit: a signal now waits on it
    quitUnderWay();
    joinIfRunning(m_busSetup);
    // what lives until the application ends lets go while Qt is still there
    delete Application::instance();
}

void Runtime::Start(const std::function<void()>& startup)
{
    startup();
    if (Application* app = Application::instance())
        app->start();
    joinIfRunning(m_busSetup);
}

int Runtime::Run(const std::function<void()>& startup)
{
    // a second start only brings the running program forward: two would overwrite each
    // other's settings and favourites
    auto single = std::make_unique<SingleInstance>();
    if (!single->claim(SpecialFolder::Preferences().NativePath(), [] {
            Application* app = Application::instance();
            Window* front = app ? app->frontWindow() : nullptr;
            if (!front)
                return;
            // a minimised window comes back as it was, zoomed or not
            if (front->isMinimized())
                front->frameWidget()->setWindowState(front->frameWidget()->windowState() & ~Qt::WindowMinimized);
            front->frameWidget()->raise();
            front->frameWidget()->activateWindow();
        })) {
        // running, but out of reach (no socket could be had): a word rather than a second
        // program that would write over the first's favourites
        if (!single->told())
            MsgBox(SingleInstance::alreadyOpenMessage());
        return 0;
    }
    Start(startup);
    Application* app = Application::instance();
    if (app && app->quitRequested())
        return app->exitCode();
    g_inProgramLoop = true;
    const int code = QApplication::exec();
    g_inProgramLoop = false;
    return code;
}

} // namespace fw
