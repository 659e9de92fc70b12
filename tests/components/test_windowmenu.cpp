/*
 * Tests the Window menu that the framework's menu bars carry, first in a small application with a
 * French and an English bar, then in the whole program. The WindowMenuTest fixture installs a bar
 * and its host window and opens test windows through open. Each test pops the host's Window menu
 * up and down with openWindowMenu before reading it, since the expected contents are those after
 * that opening. The free helpers read the result three ways: the QMenu's action texts, the Carbon
 * marks of its items, and the title the bar shows. Shared state says whether the first bar was
 * already enabled and moved about, and each fixture sets it before any menu opens, because a bar
 * is reorganised only at its first enabling.
 */
#include "components/WindowMenu.h"
#include "support/ProgramHarness.h"

#include "support/CaseName.h"
#include "support/ProgramFixture.h"

#include "carbon/Carbon.h"
#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/ListBox.h"
#include "framework/Window.h"
#include "shell/AboutWindows.h"
#include "shell/MenuBars.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable failures.
void PrintTo(const QStringList& list, std::ostream* out) { *out << "[" << list.join(" | ").toStdString() << "]"; }

namespace {

using harness::processEvents;
using harness::pumpUntil;

// Fields are positional, so a brace list such as {"Fixed size", fw::Window::Document, true, false}
// gives a visible window that cannot be resized but can still be minimised; the defaults make a
// visible, resizable, minimisable document window.
struct Design {
    std::string title;
    int frame = fw::Window::Document;
    bool visible = true;
    bool resizable = true;
    bool minimizable = true;
};

class TestWindow : public fw::Window {
public:
    explicit TestWindow(Design d)
        : m_design(std::move(d))
    { }

protected:
    // Copies every design field into the window's own properties, with the same fixed 240 by 160
    // size for all test windows; visibility comes from the design, and open shows only a window
    // designed visible.
    void Layout() override
    {
        setTitle(m_design.title);
        FrameKind = m_design.frame;
        Resizable = m_design.resizable;
        MinimizeButton = m_design.minimizable;
        setSize(240, 160);
        setVisible(m_design.visible);
    }

private:
    Design m_design;
};

// A document window that asks to be left out of the Window menu.
class Unlisted : public TestWindow, public WindowMenuWindow {
public:
    using TestWindow::TestWindow;
    // Reads a public field, so a test may flip it after the window is open; the change shows at
    // the next opening of the menu, as the end of the listing test checks.
    bool ListInWindowMenu() override { return listed; }
    bool listed = false;
};

// Separators read as "-", so whole menus compare as string lists and windowItems can find the last
// separator.
QString shown(const QAction* a) { return a->isSeparator() ? QStringLiteral("-") : a->text(); }

// Looks only at the top-level actions of the host frame's menu bar and matches the submenu by
// object name rather than title, since the title shown changes with the system language; returns
// nullptr when the bar has no such menu.
QMenu* windowQMenu(fw::Window* host)
{
    for (QAction* a : host->frameWidget()->menuBar()->actions()) {
        if (a->menu() && a->menu()->objectName() == QStringLiteral("FenêtreMenu"))
            return a->menu();
    }
    return nullptr;
}

// Opens the Window menu of the host's bar as the user does, and closes it again.
QMenu* openWindowMenu(fw::Window* host)
{
    QMenu* menu = windowQMenu(host);
    if (!menu)
        return nullptr;
    // Popping the menu up is what brings its items up to date for the checks that follow, and
    // hiding it at once leaves nothing on screen; the pointer returned is good only until the bar
    // is rebuilt.
    menu->popup(QPoint(0, 0));
    menu->hide();
    return menu;
}

// The Window menu's title as the user reads it, once the bar shows it (a turn after the menu
// opened), without the keyboard letter's mark. The bar may be built anew meanwhile: a menu
// found before is not read after this.
QString titleShown(fw::Window* host)
{
    processEvents();
    const QMenu* menu = windowQMenu(host);
    if (!menu)
        return QStringLiteral("(no Window menu)");
    QString out;
    const QString title = menu->title();
    // A '&' is dropped and the character after it is kept, even when that is another '&':
    // "Fen&être" reads "Fenêtre", "A&&B" reads "A&B", and a '&' at the very end is dropped with
    // nothing after it.
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i) == QLatin1Char('&') && ++i == title.size())
            break;
        out += title.at(i);
    }
    return out;
}

QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << shown(a);
    return out;
}

// Reads the framework's item texts instead of the QMenu's, so a separator shows as its own Text;
// the first test expects "-" here too.
QStringList texts(const fw::MenuItem* menu)
{
    QStringList out;
    for (int i = 0; i < menu->Count(); ++i)
        out << QString::fromStdString(menu->Item(i)->Text);
    return out;
}

// The window section: the items after the last separator.
QStringList windowItems(const QMenu* menu)
{
    // With no separator, lastIndexOf gives -1 and the +1 starts at 0, so the whole list comes
    // back; for firstBar, whose last separator is at index 6, only "Main" is left.
    const QStringList all = texts(menu);
    return all.mid(all.lastIndexOf(QStringLiteral("-")) + 1);
}

// Finds the item's position in the QMenu and asks Carbon for that item's mark. Carbon counts items
// from 1, hence i + 1. The mark starts at 0 in case nothing is written into it, and 0xFFFF comes
// back only when no action has the text.
carbon::CharParameter markOf(QMenu* menu, const QString& text)
{
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (actions[i]->text() == text) {
            carbon::CharParameter mark = 0;
            carbon::GetItemMark(carbon::menuRefOf(menu), static_cast<carbon::MenuItemIndex>(i + 1), &mark);
            return mark;
        }
    }
    return 0xFFFF;
}

QAction* actionOf(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// A small application with both bars, the French one installed and shown in Main.
class WindowMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test builds its own Application, so none may be left over from an earlier test.
        ASSERT_EQ(fw::Application::instance(), nullptr);
        // An English default locale makes the system's words for the commands and the title
        // English ("Minimize", "Zoom", "Window"), which most tests expect.
        QLocale::setDefault(QLocale(QLocale::English));
        // Neither bar counts as enabled yet, so the first bar opened in a test is the one whose
        // Close moves into the commands.
        WindowMenu::setSharedStateForTests(false, false);
        m_app = new fw::Application;
        m_app->start();
        m_host = open({"Main"});
        // The class keyword names the type even where a function of the same name would hide it,
        // as MenuBar1() is called in the program fixture below.
        m_french = std::make_unique<class MenuBar1>();
        m_english = std::make_unique<class MenuBarEN>();
        // The French bar is installed and Main becomes its host before the first event turn, so a
        // test that opens the menu without switching bars enables the French one first.
        m_app->setMenuBar(m_french.get());
        m_app->setMenuHost(m_host);
        processEvents();
    }
    void TearDown() override
    {
        // Each window is closed from a list taken before the loop, since closing may change the
        // application's own list.
        std::vector<fw::Window*> open = m_app->windows();
        for (fw::Window* w : open)
            w->Close();
        processEvents();
        // The application is deleted only after the closes have been processed; then the declared
        // functions that tests removed, the forced Carbon statuses and the default locale are put
        // back.
        delete m_app;
        m_french.reset();
        m_english.reset();
        fw::Declares::restoreFunctions();
        carbon::seams::clearForcedStatuses();
        QLocale::setDefault(QLocale::system());
        processEvents();
    }

    // The template parameter lets a test open a subclass such as Unlisted. A window designed
    // hidden is built but not shown, and the event turn runs before the test reads a menu.
    template <class W = TestWindow> W* open(Design d)
    {
        auto* w = new W(std::move(d));
        w->buildAndOpen();
        if (w->Visible())
            w->Show();
        processEvents();
        return w;
    }

    fw::Application* m_app = nullptr;
    fw::Window* m_host = nullptr;
    std::unique_ptr<class MenuBar1> m_french;
    std::unique_ptr<class MenuBarEN> m_english;
};

} // namespace

TEST_F(WindowMenuTest, CloseMovesIntoTheCommandsOnceAndOnlyInTheBarEnabledFirst)
{
    // The design as built: Close last after its own separator, the French title, and the
    // framework's Cmd shortcuts.
    fw::MenuItem* french = m_french->Child("FenêtreMenu");
    ASSERT_NE(dynamic_cast<WindowMenu*>(french), nullptr);
    EXPECT_EQ(texts(french), (QStringList{"Minimize", "Zoom", "-", "Bring All to Front", "-", "Fermer"}));
    EXPECT_EQ(french->Text, "Fenêtre");
    EXPECT_EQ(french->Item(0)->KeyboardShortcut, "Cmd+M");
    EXPECT_EQ(french->Item(5)->KeyboardShortcut, "Cmd+W");

    QMenu* menu = openWindowMenu(m_host);
    ASSERT_NE(menu, nullptr);
    // After the first enabling, Fermer sits between the command separators, a new separator ends
    // the commands, and the window section lists Main; the framework's items follow the same order
    // as the QMenu.
    const QStringList firstBar{"Minimize", "Zoom", "-", "Fermer", "-", "Bring All to Front", "-", "Main"};
    EXPECT_EQ(texts(menu), firstBar);
    EXPECT_EQ(texts(french), firstBar);
    // The design's Cmd shortcuts appear as Ctrl on the QActions.
    EXPECT_EQ(actionOf(menu, "Minimize")->shortcut().toString(), "Ctrl+M");
    EXPECT_EQ(actionOf(menu, "Fermer")->shortcut().toString(), "Ctrl+W");
    EXPECT_EQ(titleShown(m_host), "Window") << "the OS's title replaces the design's";

    // the other bar keeps its design: Close at the end of the commands
    m_app->setMenuBar(m_english.get());
    menu = openWindowMenu(m_host);
    // Here Close stays last and comes straight before the window items with no separator between,
    // so windowItems on this bar would give both "Close" and "Main".
    EXPECT_EQ(texts(menu), (QStringList{"Minimize", "Zoom", "-", "Bring All to Front", "-", "Close", "Main"}));
    EXPECT_EQ(markOf(menu, "Main"), carbon::checkMark) << "its design title is the OS's";
    EXPECT_EQ(titleShown(m_host), "Window");

    // and the first bar is not moved about again
    m_app->setMenuBar(m_french.get());
    menu = openWindowMenu(m_host);
    EXPECT_EQ(texts(menu), firstBar);
}

TEST_F(WindowMenuTest, CommandTextsAndTitleAreTheSystemsNotTheInterfaces)
{
    // a French system under the English bar, enabled first
    QLocale::setDefault(QLocale(QLocale::French));
    // A fresh English bar, built while the system speaks French, is enabled first, so its Close is
    // the one that moves and its title becomes the system's.
    auto english = std::make_unique<class MenuBarEN>();
    m_app->setMenuBar(english.get());
    QMenu* menu = openWindowMenu(m_host);
    // The command words are the system's French ones while Close keeps the interface's English
    // text.
    EXPECT_EQ(
        texts(menu),
        (QStringList{"Réduire", "Réduire/agrandir", "-", "Close", "-", "Tout ramener au premier plan", "-", "Main"}));
    EXPECT_EQ(markOf(menu, "Main"), carbon::checkMark);
    EXPECT_EQ(titleShown(m_host), "Fenêtre");

    // the French bar, built under an English system, gets no marks on a French one
    m_app->setMenuBar(m_french.get());
    menu = openWindowMenu(m_host);
    // The French bar's items were built under an English system, so its command texts stay English
    // now.
    EXPECT_EQ(texts(menu).first(), "Minimize");
    EXPECT_EQ(markOf(menu, "Main"), carbon::checkMark) << "Fenêtre is the OS's title here";
    EXPECT_EQ(titleShown(m_host), "Fenêtre");
    QLocale::setDefault(QLocale(QLocale::English));
    // The menu is opened again so that its marks follow the locale change.
    menu = openWindowMenu(m_host);
    EXPECT_EQ(markOf(menu, "Main"), carbon::noMark) << "Fenêtre is not the OS's title any more";
    m_app->setMenuBar(m_french.get());
}

TEST_F(WindowMenuTest, NewWindowsComeFirstAndThoseOfOnePassBackToFront)
{
    // Main is the only window when the test starts.
    EXPECT_EQ(windowItems(openWindowMenu(m_host)), QStringList{"Main"});
    open({"B"});
    EXPECT_EQ(windowItems(openWindowMenu(m_host)), (QStringList{"B", "Main"}));
    open({"C"});
    open({"D"});
    ASSERT_EQ(m_app->WindowAt(0)->Title(), "D");
    // C and D arrive with no opening between them, so they form one pass and are listed back to
    // front, C (behind) before D (in front); that pass goes before B, which came in an earlier
    // one.
    EXPECT_EQ(windowItems(openWindowMenu(m_host)), (QStringList{"C", "D", "B", "Main"}));
    // listed once, whatever the order becomes
    m_host->Show();
    EXPECT_EQ(windowItems(openWindowMenu(m_host)), (QStringList{"C", "D", "B", "Main"}));
}

TEST_F(WindowMenuTest, OnlyDocumentWindowsAreListedHiddenOnesToo)
{
    open({"Floating", fw::Window::Floating});
    open({"Global floating", fw::Window::GlobalFloating});
    open({"Sheet", fw::Window::Sheet});
    open({"Modal", fw::Window::ModalDialog});
    open({"Movable modal", fw::Window::MovableModal});
    open({"Hidden", fw::Window::Document, false});
    open({""});
    auto* unlisted = open<Unlisted>({"Unlisted"});
    // Sorted because only which windows are listed is checked here: the five non-document and
    // modal frames and Unlisted stay out, while the hidden and the untitled document windows are
    // listed.
    QStringList listed = windowItems(openWindowMenu(m_host));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"", "Hidden", "Main"}));

    // Once Unlisted asks to be listed it comes first at the next opening, as a new window, and the
    // count grows from 3 to 4.
    unlisted->listed = true;
    listed = windowItems(openWindowMenu(m_host));
    EXPECT_EQ(listed.first(), "Unlisted");
    EXPECT_EQ(listed.size(), 4);
}

TEST_F(WindowMenuTest, ClosedWindowsLeaveAtTheNextEnabling)
{
    fw::Window* b = open({"B"});
    open({"C"});
    // one pass: back to front
    EXPECT_EQ(windowItems(openWindowMenu(m_host)), (QStringList{"Main", "B", "C"}));
    // After the first enabling the framework menu has ten items: the commands and separators at 0
    // to 6, then Main at 7, B at 8 and C at 9.
    fw::MenuItem* bItem = m_french->Child("FenêtreMenu")->Item(8);
    ASSERT_EQ(bItem->Text, "B");
    b->Close();
    processEvents(); // the window is deleted
    // until then the item stays, and choosing it does nothing
    EXPECT_TRUE(bItem->Action());
    EXPECT_EQ(windowItems(openWindowMenu(m_host)), (QStringList{"Main", "C"}));
}

TEST_F(WindowMenuTest, TheFrontWindowIsCheckedAndMinimisedOnesHaveADiamond)
{
    fw::Window* b = open({"B"});
    open({"C"});
    QMenu* menu = openWindowMenu(m_host);
    // The front window gets the Carbon check mark, and its QAction is checked as well.
    EXPECT_EQ(markOf(menu, "C"), carbon::checkMark);
    EXPECT_TRUE(actionOf(menu, "C")->isChecked());
    EXPECT_EQ(markOf(menu, "B"), carbon::noMark);
    EXPECT_EQ(markOf(menu, "Main"), carbon::noMark);

    b->Minimize();
    ASSERT_TRUE(pumpUntil([b] { return b->isMinimized(); }));
    menu = openWindowMenu(m_host);
    // A minimised window gets the diamond mark and an icon on its action, while the front window
    // keeps its check.
    EXPECT_EQ(markOf(menu, "B"), carbon::diamondMark);
    EXPECT_FALSE(actionOf(menu, "B")->icon().isNull());
    EXPECT_EQ(markOf(menu, "C"), carbon::checkMark);
    EXPECT_FALSE(m_french->Child("FenêtreMenu")->Item(8)->Checked) << "the framework's own check is left alone";

    // choosing a window item brings its window forward, and the check follows
    actionOf(menu, "Main")->trigger();
    // WindowAt(0) is the front of the application's window order.
    EXPECT_EQ(m_app->WindowAt(0), m_host);
    menu = openWindowMenu(m_host);
    EXPECT_EQ(markOf(menu, "Main"), carbon::checkMark);
    EXPECT_EQ(markOf(menu, "C"), carbon::noMark);
    EXPECT_EQ(markOf(menu, "B"), carbon::diamondMark);
}

namespace {
// what gives the case its name; zoomed says whether the window is maximised before it is
// minimised, and the test expects that state back.
struct ComingBack {
    const char* what;
    bool zoomed;
};
class WindowItemOfAMinimisedWindow : public WindowMenuTest, public ::testing::WithParamInterface<ComingBack> { };
} // namespace

// Minimised with the Window menu's command while another window is in front, then chosen in the
// menu: the window comes back as it was, in front and active.
TEST_P(WindowItemOfAMinimisedWindow, ComesBackRaisedAndActive)
{
    fw::Window* help = open({"Help"});
    QMainWindow* frame = help->frameWidget();
    if (GetParam().zoomed) {
        // A temporary Zoom item acts on the front window, which is Help, just opened.
        WindowZoomMenuItem().Action();
        ASSERT_TRUE(pumpUntil([frame] { return frame->isMaximized(); }));
    }
    // Minimised through the menu's own Minimize action, so the QMenu path is the one exercised.
    actionOf(openWindowMenu(m_host), "Minimize")->trigger();
    ASSERT_TRUE(pumpUntil([help] { return help->isMinimized(); }));
    // Main is brought forward and made active first, so choosing Help must also move it in front
    // of another window.
    m_host->Show();
    ASSERT_TRUE(pumpUntil([this] { return QApplication::activeWindow() == m_host->frameWidget(); }));
    QMenu* menu = openWindowMenu(m_host);
    ASSERT_EQ(markOf(menu, "Help"), carbon::diamondMark);

    actionOf(menu, "Help")->trigger();
    EXPECT_TRUE(pumpUntil([help] { return !help->isMinimized(); })) << "the window stayed minimised";
    // The zoom state comes back as it was before minimising.
    EXPECT_EQ(frame->isMaximized(), GetParam().zoomed);
    EXPECT_EQ(m_app->WindowAt(0), help);
    // Help must be in front on the Carbon side too, and then become Qt's active window.
    EXPECT_EQ(carbon::FrontNonFloatingWindow(), carbon::windowRefOf(help));
    EXPECT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    EXPECT_EQ(markOf(openWindowMenu(m_host), "Help"), carbon::checkMark);
}

INSTANTIATE_TEST_SUITE_P(WindowMenu, WindowItemOfAMinimisedWindow,
                         ::testing::Values(ComingBack{"as it was", false}, ComingBack{"zoomed", true}), NameFromWhat());

TEST_F(WindowMenuTest, CloseSendsNothingAndTheFrontWindowClosesItself)
{
    fw::Window* w = open({"Closable"});
    // The token expires once the window object is gone, which the end of the test waits for.
    std::weak_ptr<bool> alive = w->aliveToken();
    int handled = 0;
    w->AddMenuHandler("FenêtreFermer", [w, &handled] {
        ++handled;
        w->Close();
        return false;
    });
    auto* close = dynamic_cast<MacWindowActionMenuItem*>(m_french->Find("FenêtreFermer"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->AutoEnable);

    // a command would be looked up by name; without the function, nothing may be sent
    fw::Declares::removeFunction("ProcessHICommand");
    EXPECT_TRUE(close->Action());
    EXPECT_EQ(handled, 0);

    QMenu* menu = openWindowMenu(m_host);
    QAction* action = actionOf(menu, "Fermer");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    // Choosing the QMenu's Fermer action reaches the front window's handler exactly once, and the
    // handler closes the window.
    action->trigger();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(w->isClosed());
    EXPECT_TRUE(harness::pumpUntil([&] { return alive.expired(); }));
}

TEST_F(WindowMenuTest, TheCommandsAreEnabledByWhatTheFrontWindowAllows)
{
    // clearAttributes is passed to ChangeWindowAttributes as the set to clear, after the design is
    // applied; clearing one zoom direction leaves only the other, and that alone leaves Zoom
    // disabled.
    struct Case {
        Design design;
        carbon::UInt32 clearAttributes;
        bool minimize;
        bool zoom;
    };
    const Case cases[] = {
        {{"Both"}, 0, true, true},
        {{"Fixed size", fw::Window::Document, true, false}, 0, true, false},
        {{"No minimise box", fw::Window::Document, true, true, false}, 0, false, true},
        {{"Horizontal only"}, carbon::kWindowVerticalZoomAttribute, true, false},
        {{"Vertical only"}, carbon::kWindowHorizontalZoomAttribute, true, false},
    };
    for (const Case& c : cases) {
        // Each window opens in front of Main and is closed after its checks, so every case reads
        // only its own window.
        fw::Window* w = open(c.design);
        carbon::ChangeWindowAttributes(carbon::windowRefOf(w), 0, c.clearAttributes);
        QMenu* menu = openWindowMenu(m_host);
        fw::MenuItem* windowMenu = m_french->Child("FenêtreMenu");
        // The framework items and the QMenu actions must agree, and Bring All to Front stays
        // enabled in every case.
        EXPECT_EQ(windowMenu->Item(0)->Enabled, c.minimize) << c.design.title;
        EXPECT_EQ(windowMenu->Item(1)->Enabled, c.zoom) << c.design.title;
        EXPECT_EQ(actionOf(menu, "Minimize")->isEnabled(), c.minimize) << c.design.title;
        EXPECT_EQ(actionOf(menu, "Zoom")->isEnabled(), c.zoom) << c.design.title;
        EXPECT_TRUE(actionOf(menu, "Bring All to Front")->isEnabled());
        w->Close();
        processEvents();
    }

    // a floating window in front does not count; with no other window Minimize and Zoom
    // keep what they had
    fw::MenuItem* windowMenu = m_french->Child("FenêtreMenu");
    // Values that differ are set first, so the checks below can see that EnableMenu leaves them as
    // they were.
    windowMenu->Item(0)->Enabled = false;
    windowMenu->Item(1)->Enabled = true;
    // Hiding Main and opening a floating palette leaves no document window to judge the commands
    // by.
    m_host->Hide();
    open({"Palette", fw::Window::Floating});
    // EnableMenu runs on each item directly, without opening the menu.
    for (int i = 0; i < windowMenu->Count(); ++i)
        windowMenu->Item(i)->EnableMenu();
    EXPECT_FALSE(windowMenu->Item(0)->Enabled);
    EXPECT_TRUE(windowMenu->Item(1)->Enabled);
    fw::MenuItem* bringAll = nullptr;
    // Found by type, because its index depends on whether the bar has been moved about.
    for (int i = 0; i < windowMenu->Count(); ++i) {
        if (dynamic_cast<WindowBringAllToFrontMenuItem*>(windowMenu->Item(i)))
            bringAll = windowMenu->Item(i);
    }
    ASSERT_NE(bringAll, nullptr);
    EXPECT_FALSE(bringAll->Enabled);
}

TEST_F(WindowMenuTest, TheCommandItemsMinimiseZoomAndRaiseRealWindows)
{
    fw::Window* w = open({"Zoomable"});
    // A place away from the default lets the zoom's return be checked against where the window
    // was.
    w->setLeft(40);
    w->setTop(50);
    processEvents();
    const int left = w->Left(), top = w->Top(), width = w->Width(), height = w->Height();
    QMainWindow* frame = w->frameWidget();
    WindowZoomMenuItem zoom;
    WindowMinimizeMenuItem minimize;
    WindowBringAllToFrontMenuItem bringAll;
    EXPECT_EQ(zoom.Text, "Zoom");
    EXPECT_EQ(minimize.CommandKey(), "M");

    EXPECT_TRUE(zoom.Action());
    // Zoom maximises the Qt frame and puts the window in Carbon's standard state; the second Zoom
    // brings back the recorded place and size.
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(carbon::IsWindowInStandardState(carbon::windowRefOf(w), nullptr, nullptr));
    EXPECT_TRUE(zoom.Action());
    EXPECT_TRUE(pumpUntil([frame] { return !frame->isMaximized(); }));
    EXPECT_EQ(w->Left(), left);
    EXPECT_EQ(w->Top(), top);
    EXPECT_EQ(w->Width(), width);
    EXPECT_EQ(w->Height(), height);

    // Bring All to Front keeps the order and leaves minimised windows where they are
    fw::Window* other = open({"Other"});
    // Bring All keeps Other, opened last, in front.
    EXPECT_TRUE(bringAll.Action());
    EXPECT_EQ(m_app->WindowAt(0), other);
    EXPECT_FALSE(other->isMinimized());

    // Minimize acts on the front window, Other, after which w is the Carbon front.
    EXPECT_TRUE(minimize.Action());
    EXPECT_TRUE(other->isMinimized());
    EXPECT_TRUE(carbon::IsWindowCollapsed(carbon::windowRefOf(other)));
    EXPECT_EQ(carbon::FrontNonFloatingWindow(), carbon::windowRefOf(w)) << "a minimised window is not in front";
    EXPECT_TRUE(bringAll.Action());
    EXPECT_TRUE(other->isMinimized());

    // a window that cannot be minimised refuses the command
    fw::Window* fixed = open({"Fixed", fw::Window::Document, true, false, false});
    carbon::HICommand command{};
    command.commandID = carbon::kHICommandMinimizeWindow;
    EXPECT_EQ(carbon::ProcessHICommand(&command), carbon::eventNotHandledErr);
    EXPECT_FALSE(fixed->isMinimized());
    command.commandID = carbon::kHICommandZoomWindow;
    EXPECT_EQ(carbon::ProcessHICommand(&command), carbon::eventNotHandledErr);
    EXPECT_FALSE(fixed->frameWidget()->isMaximized());
}

TEST_F(WindowMenuTest, LocalToGlobalStartsFromTheFrontWindowsContent)
{
    fw::Window* w = open({"Port"});
    const QPoint expected = w->contentWidget()->mapToGlobal(QPoint(7, 5));
    // Carbon's Point lists v before h, so {5, 7} is v = 5, h = 7, the same spot as QPoint(7, 5);
    // LocalToGlobal maps it from the front window's content to the screen.
    carbon::Point p{5, 7};
    carbon::LocalToGlobal(&p);
    EXPECT_EQ(p.h, expected.x());
    EXPECT_EQ(p.v, expected.y());
}

namespace {
// Records the events of a command item in the order they come.
class Recording : public MacWindowActionMenuItem {
public:
    // The base is built in a deferred state and construct() runs in the body once m_log and m_id
    // exist; if called from the base constructor, the virtual hooks below would reach the base's
    // own versions.
    explicit Recording(std::vector<std::string>& log, fw::String id)
        : MacWindowActionMenuItem(Deferred{})
        , m_log(log)
        , m_id(std::move(id))
    {
        construct();
    }
    void Open() override { m_log.push_back("Open"); }
    fw::String GetCommandID() override
    {
        m_log.push_back("GetCommandID");
        return m_id;
    }
    void SendingCommand() override { m_log.push_back("SendingCommand"); }
    void CommandSent() override { m_log.push_back("CommandSent"); }

private:
    std::vector<std::string>& m_log;
    fw::String m_id;
};
} // namespace

TEST_F(WindowMenuTest, CommandItemsRaiseTheirEventsInOrder)
{
    std::vector<std::string> log;
    Recording item(log, "bfrt");
    // Construction asks for the command ID before Open.
    EXPECT_EQ(log, (std::vector<std::string>{"GetCommandID", "Open"}));
    // The id "bfrt" gives this item Bring All to Front's text.
    EXPECT_EQ(item.Text, "Bring All to Front");
    EXPECT_FALSE(item.AutoEnable);
    log.clear();
    EXPECT_TRUE(item.Action());
    // Action wraps the command ID's lookup between SendingCommand and CommandSent.
    EXPECT_EQ(log, (std::vector<std::string>{"SendingCommand", "GetCommandID", "CommandSent"}));

    // the plain item: no text of its own and nothing sent
    MacWindowActionMenuItem plain;
    EXPECT_EQ(plain.Text, "");
    EXPECT_FALSE(plain.AutoEnable);

    // without the OS's standard menu the texts and the title are empty
    carbon::seams::forceStatus("CreateStandardWindowMenu", -108);
    WindowMinimizeMenuItem minimize;
    EXPECT_EQ(minimize.Text, "");
    EXPECT_EQ(minimize.CommandKey(), "M");
    ASSERT_NE(openWindowMenu(m_host), nullptr);
    EXPECT_EQ(titleShown(m_host), "");
    fw::Declares::removeFunction("CreateStandardWindowMenu");
    EXPECT_EQ(WindowZoomMenuItem().Text, "");
}

namespace {
class ProgramWindowMenu : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::English));
        // the bar lives for the process: it is moved about at its first enabling only
        fw::MenuItem* windowMenu = MenuBar1()->Child("FenêtreMenu");
        const bool relocated = windowMenu->Item(3)->Name == "FenêtreFermer";
        WindowMenu::setSharedStateForTests(relocated, relocated);
        // The settings select the French interface.
        writeSettings({.launchCheck = "update", .language = "French"});
    }
    void TearDown() override
    {
        ProgramFixture::TearDown();
        QLocale::setDefault(QLocale::system());
    }
};
} // namespace

TEST_F(ProgramWindowMenu, TheMainWindowsBarListsItAndClosesTheFrontWindow)
{
    startProgram();
    processEvents();
    QMenu* menu = openWindowMenu(Mainwin());
    ASSERT_NE(menu, nullptr);
    const QString mainTitle = QString::fromStdString(Mainwin()->Title());
    EXPECT_EQ(texts(menu).mid(0, 7), (QStringList{"Minimize", "Zoom", "-", "Fermer", "-", "Bring All to Front", "-"}));
    EXPECT_TRUE(windowItems(menu).contains(mainTitle));
    EXPECT_EQ(markOf(menu, mainTitle), carbon::checkMark);

    fw::Application::instance()->dispatchMenu("FichierAproposdeTallowmarchLunavelt");
    ASSERT_NE(fw::Window::liveInstance(typeid(class About2)), nullptr);
    menu = openWindowMenu(Mainwin());
    EXPECT_EQ(windowItems(menu).first(), QString::fromStdString(About2()->Title()));
    actionOf(menu, "Fermer")->trigger();
    EXPECT_EQ(fw::Window::liveInstance(typeid(class About2)), nullptr);
    EXPECT_FALSE(Mainwin()->isClosed());
}

namespace {
// The program in one interface language on a system in another (or the same), then switched to
// the other interface language.
struct LanguagesCase {
    const char* what;
    const char* interface;
    QLocale::Language system;
    // switchedTo is the interface language set through the main window's language field after the
    // first checks.
    const char* switchedTo;
    // Minimize, Zoom and Bring All to Front, as the system words them
    QStringList commands;
    // the system's title, which the bar opened first takes
    const char* systemTitle;
    // the other bar's own title, and whether that menu's window items are marked
    const char* otherTitle;
    bool otherMarked;
};

// The system's words for the three commands, in the order the expectations index them.
const QStringList kEnglishCommands{"Minimize", "Zoom", "Bring All to Front"};
const QStringList kFrenchCommands{"Réduire", "Réduire/agrandir", "Tout ramener au premier plan"};

class WindowMenuLanguages : public ProgramFixture, public ::testing::WithParamInterface<LanguagesCase> {
protected:
    void TearDown() override
    {
        ProgramFixture::TearDown();
        QLocale::setDefault(QLocale::system());
    }
};
} // namespace

TEST_P(WindowMenuLanguages, TheSystemTitlesTheFirstMenuAndWordsTheCommands)
{
    const LanguagesCase& c = GetParam();
    QLocale::setDefault(QLocale(c.system));
    // No bar counts as enabled, so the program's first bar opened here is the one moved about.
    WindowMenu::setSharedStateForTests(false, false);
    writeSettings({.launchCheck = "noupdate", .language = c.interface, .downloadsFolder = std::nullopt});
    startProgram();
    // a record shown applies the interface's language
    Mainwin()->ListBox1->setListIndex(0);
    processEvents();
    // Close's text follows the interface language, not the system's.
    const auto close = [](const char* language) { return QString(language) == "French" ? "Fermer" : "Close"; };
    const auto& words = c.commands;

    QMenu* menu = openWindowMenu(Mainwin());
    ASSERT_NE(menu, nullptr);
    // In the first bar, Close has moved between the command separators.
    EXPECT_EQ(texts(menu).mid(0, 7), (QStringList{words[0], words[1], "-", close(c.interface), "-", words[2], "-"}));
    EXPECT_EQ(markOf(menu, QString::fromStdString(Mainwin()->Title())), carbon::checkMark);
    EXPECT_EQ(titleShown(Mainwin()).toStdString(), c.systemTitle);

    fw::MenuBar* first = fw::Application::instance()->MenuBar();
    // Changing the language field installs another bar, checked against the pointer taken before.
    Mainwin()->checklangage->setText(c.switchedTo);
    ASSERT_NE(fw::Application::instance()->MenuBar(), first);
    menu = openWindowMenu(Mainwin());
    ASSERT_NE(menu, nullptr);
    // The second bar keeps Close last while using the system's command words; its window items are
    // marked only when its own title equals the system's.
    EXPECT_EQ(texts(menu).mid(0, 6), (QStringList{words[0], words[1], "-", words[2], "-", close(c.switchedTo)}));
    EXPECT_EQ(markOf(menu, QString::fromStdString(Mainwin()->Title())),
              c.otherMarked ? carbon::checkMark : carbon::noMark);
    EXPECT_EQ(titleShown(Mainwin()).toStdString(), c.otherTitle);
}

INSTANTIATE_TEST_SUITE_P(WindowMenu, WindowMenuLanguages,
                         ::testing::Values(LanguagesCase{"French interface English system", "French", QLocale::English,
                                                         "English", kEnglishCommands, "Window", "Window", true},
                                           LanguagesCase{"English interface French system", "English", QLocale::French,
                                                         "French", kFrenchCommands, "Fenêtre", "Fenêtre", true},
                                           LanguagesCase{"French interface French system", "French", QLocale::French,
                                                         "English", kFrenchCommands, "Fenêtre", "Window", false},
                                           LanguagesCase{"English interface English system", "English",
                                                         QLocale::English, "French", kEnglishCommands, "Window",
                                                         "Fenêtre", false}),
                         NameFromWhat());
