/*
 * Keyboard and screen-reader tests for the program's windows, written with gtest and QTest. Each
 * test first calls start(), which writes settings and launches the program through ProgramFixture.
 * It then opens a window, activates it, and waits with pumpUntil for Qt to settle before sending
 * any keys. reachable() collects the tab stops a window should have, and tabCycle() records the
 * order in which Tab really visits them. accessibleName() and inTree() check what QAccessible
 * exposes, and the parameterised suites repeat these checks over tables of windows in both
 * interface languages.
 */
#include "support/CaseName.h"
#include "support/ProgramFixture.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/KeyboardAccess.h"
#include "framework/ListBox.h"
#include "framework/Toolbar.h"
#include "framework/Window.h"
#include "mail/envoisficheemail.h"
#include "mail/sendDemoWindow.h"
#include "mail/signalerprobleme.h"
#include "setup/Prefs.h"
#include "setup/assistant.h"
#include "setup/assistantaccueil.h"
#include "shell/Toolbars.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <set>

namespace {

// Returns the trimmed accessible Name, or an empty string when the widget has no accessibility
// interface, so a missing interface fails the same checks as an empty name.
std::string accessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed().toStdString() : std::string();
}

// Builds failure-message text from the class name, the quoted accessible name and the widget's
// top-left point in its window's coordinates, for example "QPushButton 'Download' at 12,340".
std::string describe(QWidget* w)
{
    return w->metaObject()->className() + std::string(" '") + accessibleName(w) + "' at " +
        std::to_string(w->mapTo(w->window(), QPoint()).x()) + "," + std::to_string(w->mapTo(w->window(), QPoint()).y());
}

// Every control the keyboard should reach now: shown, enabled tab stops, the toolbar's too.
std::set<QWidget*> reachable(fw::Window* w)
{
    // A std::set of pointers iterates by address, not by layout or by tab order, so callers must
    // not read any position from it.
    std::set<QWidget*> out;
    for (fw::Control* c : w->controls()) {
        // Framework controls count when marked as tab stops and visible; enablement is not checked
        // here, unlike the toolbar children below.
        if (c->isTabStop() && c->widget()->isVisible())
            out.insert(c->widget());
    }
    // Toolbar buttons are not framework controls, so the native Qt bar's descendants are scanned
    // separately; a window with no toolbar or no native bar adds nothing.
    if (w->toolbar() && w->toolbar()->nativeBar()) {
        for (QWidget* child : w->toolbar()->nativeBar()->findChildren<QWidget*>()) {
            // The bit test also accepts StrongFocus and WheelFocus, because both policies include
            // the TabFocus bit.
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled())
                out.insert(child);
        }
    }
    return out;
}

// Every test here derives from this fixture and must call start() before touching any window,
// because start() writes the settings and launches the program.
class Keyboard : public ProgramFixture {
protected:
    void start(const char* language)
    {
        // The settings are written before the program starts, so the chosen language is already in
        // effect when the windows are built.
        writeSettings({.launchCheck = "noupdate", .language = language, .downloadsFolder = std::nullopt});
        startProgram();
        // a record on show, so the sheet's buttons are there
        Mainwin()->ListBox1->setListIndex(0);
    }

    // Tabs round the window from its first stop: the stops in the order Tab visits them.
    std::vector<QWidget*> tabCycle(fw::Window* w, std::size_t stops)
    {
        QMainWindow* frame = w->frameWidget();
        frame->activateWindow();
        // Keys go to the active window; if activation never arrives within pumpUntil's wait, an
        // empty cycle is returned and the caller's size check fails.
        if (!pumpUntil([frame] { return QApplication::activeWindow() == frame; }))
            return {};
        QWidget* first = nullptr;
        // The start is whichever stop has the lowest address, not the top-left one; the test body
        // rotates the cycle itself, so any member of the cycle works as a start.
        for (QWidget* c : reachable(w)) {
            if (!first)
                first = c;
        }
        if (!first)
            return {};
        // Focus is placed directly with a Tab reason rather than by pressing Tab, giving a known
        // first stop.
        first->setFocus(Qt::TabFocusReason);
        pumpUntil([first] { return QApplication::focusWidget() == first; });
        // The record starts from the widget that actually holds the focus, which differs from
        // first if the focus never arrived.
        std::vector<QWidget*> seen{QApplication::focusWidget()};
        // With N stops, a correct cycle returns after N presses; the extra press still lets a
        // cycle with one unexpected stop close. For example, 3 stops allow up to 4 presses and 5
        // entries.
        for (std::size_t i = 0; i < stops + 1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(QApplication::focusWidget());
            // The loop stops as soon as focus is back at the start; otherwise the vector ends
            // elsewhere and the caller reports that Tab never came back.
            if (seen.back() == seen.front())
                break;
        }
        return seen;
    }
};

} // namespace

namespace {

// One row per window: the label and language form the test name, and open brings the window up and
// returns it, or returns null, which fails ASSERT_TRUE(w).
struct TabCase {
    const char* window;
    const char* language;
    std::function<fw::Window*()> open;
};
// Each open function runs after start() has launched the program in the row's language, so
// dispatching a menu or calling Show has a running application to act on.
const TabCase kTabCases[] = {
    {"main window", "French", [] { return static_cast<fw::Window*>(Mainwin()); }},
    {"main window", "English", [] { return static_cast<fw::Window*>(Mainwin()); }},
    {"preferences", "French",
     [] {
         fw::Application::instance()->dispatchMenu("FichierPréférences");
         return static_cast<fw::Window*>(Prefs());
     }},
    {"preferences, second page", "English",
     [] {
         fw::Application::instance()->dispatchMenu("FichierPréférences");
         Prefs()->PagePanel1->setValue(1);
         return static_cast<fw::Window*>(Prefs());
     }},
    {"record sheet by mail", "French",
     [] {
         fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
         // The window opened by the menu is looked up by its type through liveInstance.
         return fw::Window::liveInstance(typeid(class envoisficheemail));
     }},
    {"problem report", "English",
     [] {
         fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
         return fw::Window::liveInstance(typeid(class signalerprobleme));
     }},
    {"submission, after a drop", "French",
     [] {
         sendDemoWindow()->Show();
         sendDemoWindow()->PagePanel1->setValue(1);
         return static_cast<fw::Window*>(sendDemoWindow());
     }},
    {"welcome assistant", "English",
     [] {
         assistantaccueil()->Show();
         return static_cast<fw::Window*>(assistantaccueil());
     }},
    {"re-installation assistant", "French",
     [] {
         fw::Application::instance()->dispatchMenu("FichierReinstallerlabase");
         return fw::Window::liveInstance(typeid(class assistant));
     }},
};

// Joins the keyboard fixture with gtest's parameter access, so GetParam() yields the current
// TabCase.
class KeyboardTab : public Keyboard, public ::testing::WithParamInterface<TabCase> { };

} // namespace

// Every window: Tab visits each shown control once, in reading order (top to bottom, left to
// right in a row), then comes back round; every control it stops at has a name to read.
TEST_P(KeyboardTab, TabVisitsEveryControlInReadingOrderAndEachHasAName)
{
    const TabCase& c = GetParam();
    start(c.language);
    fw::Window* w = c.open();
    ASSERT_TRUE(w);
    // Show is called even when open already showed the window.
    w->Show();
    // some windows bring their controls in with an animation
    ASSERT_TRUE(pumpUntil([w] { return w->frameWidget()->isVisible() && !reachable(w).empty(); }));
    // The stops are captured once, after the window has settled, and the Tab cycle must match this
    // set exactly.
    const std::set<QWidget*> stops = reachable(w);
    ASSERT_GE(stops.size(), 1u);

    // Passing the stop count bounds the number of presses to count + 1.
    std::vector<QWidget*> cycle = tabCycle(w, stops.size());
    // A cycle has at least two entries, the start and the return to it; a window with one stop
    // gives [x, x].
    ASSERT_GE(cycle.size(), 2u);
    ASSERT_EQ(cycle.front(), cycle.back()) << "Tab never came back to " << describe(cycle.front());
    // Dropping the repeated start leaves each stop once, so any duplicate makes the vector longer
    // than the set, which the next two checks catch.
    cycle.pop_back();
    EXPECT_EQ(std::set<QWidget*>(cycle.begin(), cycle.end()), stops);
    EXPECT_EQ(cycle.size(), stops.size()) << "a control was visited twice";

    // from the top-left stop, each next one is further right in its row or lower down
    const auto at = [](QWidget* x) { return x->mapTo(x->window(), QPoint()); };
    // The top-left stop is the smallest (y, x) pair in window coordinates: the row is compared
    // first, then the column.
    const auto start = std::min_element(cycle.begin(), cycle.end(), [&](QWidget* a, QWidget* b) {
        return std::make_pair(at(a).y(), at(a).x()) < std::make_pair(at(b).y(), at(b).x());
    });
    // Rotating keeps the cyclic order but starts it at the top-left stop, so the one allowed jump,
    // from the last stop back to the first, is never checked as a step.
    std::rotate(cycle.begin(), start, cycle.end());
    for (std::size_t i = 1; i < cycle.size(); ++i) {
        QWidget* a = cycle[i - 1];
        QWidget* b = cycle[i];
        // b counts as being in a's row when its top is above a's middle. For example, with a at
        // (200,100) and 30 high, b at (50,110) gives 110 < 115 and lies to the left, so it fails.
        const bool backLeftInRow = at(b).x() < at(a).x() && at(b).y() < at(a).y() + a->height() / 2;
        // A step fails for going up only when b lies wholly above a, with b's bottom above a's
        // top; rows that overlap are tolerated.
        const bool upARow = at(b).y() + b->height() < at(a).y();
        EXPECT_FALSE(backLeftInRow || upARow) << describe(a) << " then " << describe(b);
    }
    for (QWidget* x : cycle)
        EXPECT_FALSE(accessibleName(x).empty()) << describe(x) << " has no name";
}

// Each test name joins the window label and the language and is passed through caseName before
// gtest uses it.
INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardTab, ::testing::ValuesIn(kTabCases),
                         [](const ::testing::TestParamInfo<TabCase>& info) {
                             return caseName(std::string(info.param.window) + " " + info.param.language);
                         });

// The record's buttons are buttons for the keyboard too: Space presses the focused one.
TEST_F(Keyboard, SpacePressesTheFocusedRecordButton)
{
    start("French");
    Mainwin()->frameWidget()->activateWindow();
    ASSERT_TRUE(pumpUntil([] { return QApplication::activeWindow() == Mainwin()->frameWidget(); }));
    // The record has two site buttons, and the test uses whichever one is shown.
    PlasticButtonClass* site =
        Mainwin()->ShowWebsiteBTN1->isShown() ? Mainwin()->ShowWebsiteBTN1.get() : Mainwin()->ShowWebsiteBTN2.get();
    ASSERT_TRUE(site->isShown());
    int pressed = 0;
    // Replacing Action counts the presses instead of running the button's real action.
    site->Action = [&pressed] { ++pressed; };
    site->widget()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pumpUntil([site] { return site->hasFocus(); }));
    // The name read by assistive tools must be the visible caption.
    EXPECT_EQ(accessibleName(site->widget()), site->Caption);
    QTest::keyClick(site->widget(), Qt::Key_Space);
    // A letter key must not press the button, so the count stays at the one press from Space.
    QTest::keyClick(site->widget(), Qt::Key_A);
    EXPECT_EQ(pressed, 1);
    // After Disable, Space on the same widget must leave the count unchanged.
    site->Disable();
    QTest::keyClick(site->widget(), Qt::Key_Space);
    EXPECT_EQ(pressed, 1) << "a disabled button does not press";
}

namespace {

// The titles are the expected accessible names of the bar's menus, in bar order.
struct MenuCase {
    const char* name;
    const char* language;
    std::vector<std::string> titles;
};

class MenuKeys : public Keyboard, public ::testing::WithParamInterface<MenuCase> { };

// Keys go to the focused widget or, when nothing has focus, to the active window.
QWidget* keyboardTarget()
{
    return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
}

} // namespace

// The menu bar opens from the keyboard: F10 opens the first menu, Alt with a title's letter opens
// that menu; the letters show underlined only while Alt is held; the titles read as they are.
TEST_P(MenuKeys, F10AndAltWithATitlesLetterOpenTheMenus)
{
    const MenuCase& c = GetParam();
    start(c.language);
    QMainWindow* frame = Mainwin()->frameWidget();
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    // This is the bar currently on screen; it can be replaced while menus open, so later code
    // fetches it again.
    QMenuBar* bar = fw::Application::instance()->renderedMenuBar();
    ASSERT_TRUE(bar);
    const QList<QAction*> titles = bar->actions();
    // The bar must hold exactly as many menus as there are expected titles.
    ASSERT_EQ(titles.size(), static_cast<qsizetype>(c.titles.size()));

    QAccessibleInterface* barFace = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(barFace);
    std::set<QKeySequence> letters;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(c.titles[static_cast<std::size_t>(i)]);
        // Accessible children are matched to the titles by index, in the order a screen reader
        // walks the bar.
        EXPECT_EQ(barFace->child(static_cast<int>(i))->text(QAccessible::Name).toStdString(),
                  c.titles[static_cast<std::size_t>(i)]);
        // QKeySequence::mnemonic takes the Alt+letter marked with '&' in the action text and is
        // empty when no letter is marked.
        const QKeySequence letter = QKeySequence::mnemonic(titles[i]->text());
        ASSERT_FALSE(letter.isEmpty()) << "no letter";
        // std::set::insert reports false on a repeat, which catches two menus sharing a letter.
        EXPECT_TRUE(letters.insert(letter).second) << "a letter taken twice";
    }

    const auto closeMenus = [] {
        // Each Escape closes one popup level; up to five presses allow for nested menus, after
        // which no popup may remain.
        for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i) {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            processEvents();
        }
        ASSERT_FALSE(QApplication::activePopupWidget()) << "Escape left a menu open";
    };
    // the menu of title i of the bar in place now is open (opening a menu may rebuild the bar)
    const auto opened = [](qsizetype i) {
        QMenuBar* now = fw::Application::instance()->renderedMenuBar();
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The popup is compared with the menu of the bar in place now, and the bounds check covers
        // a rebuilt bar that has fewer titles.
        return now && popup && i < now->actions().size() && popup == now->actions()[i]->menu();
    };
    // F10 alone must open the first menu.
    QTest::keyClick(keyboardTarget(), Qt::Key_F10);
    EXPECT_TRUE(pumpUntil([&] { return opened(0); })) << "F10";
    closeMenus();
    for (qsizetype i = 0; i < static_cast<qsizetype>(c.titles.size()); ++i) {
        SCOPED_TRACE(c.titles[static_cast<std::size_t>(i)]);
        // The main window is activated again before each letter so every key press starts from the
        // same state.
        frame->activateWindow();
        ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
        // The letter is read again from the current bar, because an earlier menu may have rebuilt
        // the bar and its texts.
        const QKeySequence letter =
            QKeySequence::mnemonic(fw::Application::instance()->renderedMenuBar()->actions()[i]->text());
        QTest::keySequence(keyboardTarget(), letter);
        EXPECT_TRUE(pumpUntil([&] { return opened(i); })) << letter.toString().toStdString();
        closeMenus();
    }
    // The pointer is fetched again because the bar may have been replaced while the menus opened.
    bar = fw::Application::instance()->renderedMenuBar();

    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    // This image of the bar without Alt is the reference for both the following checks.
    const QImage plain = bar->grab().toImage();
    // Holding Alt must change the bar's pixels, because the underlined letters appear.
    QTest::keyPress(keyboardTarget(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(pumpUntil([&] { return bar->grab().toImage() != plain; })) << "Alt held shows the letters";
    QTest::keyRelease(keyboardTarget(), Qt::Key_Alt);
    // If releasing Alt left a title highlighted, Escape clears it so the image can return to the
    // reference.
    if (bar->activeAction())
        QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return bar->grab().toImage() == plain; })) << "Alt let go hides them";
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, MenuKeys,
    ::testing::Values(MenuCase{"French", "French", {"Lunavelt", "Fichier", "Edition", "Partager", "Fenêtre", "Aide"}},
                      MenuCase{"English", "English", {"Lunavelt", "File", "Edit", "Share", "Window", "Help"}}),
    [](const ::testing::TestParamInfo<MenuCase>& i) { return std::string(i.param.name); });

// The bar is brought up to date as it is entered: the Window menu of a French interface on an
// English system takes the system's title before any menu opens, never under an open one, and
// the first walk with the arrows visits every menu and comes back to the first.
TEST_F(Keyboard, TheFirstWalkThroughTheBarVisitsEveryMenuUnderTitlesThatStay)
{
    // The default locale is English before the program starts while the interface is French, so
    // the two languages differ.
    QLocale::setDefault(QLocale(QLocale::English));
    // This is a scope guard: its destructor restores the locale and removes the hook whenever the
    // body ends, including an early return from a failed ASSERT.
    struct Restore {
        ~Restore()
        {
            QLocale::setDefault(QLocale::system());
            fw::Application::setMenuShownHook(nullptr);
        }
    } restore;
    start("French");
    QMainWindow* frame = Mainwin()->frameWidget();
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    const auto titles = [] {
        std::vector<std::string> out;
        for (QAction* a : fw::Application::instance()->renderedMenuBar()->actions())
            out.push_back(fw::menuTitle(a->menu()).toStdString());
        return out;
    };
    std::vector<std::vector<std::string>> titlesAtOpen;
    // The hook records the bar's titles each time a menu shows, so any title change made while a
    // menu is open would appear here.
    fw::Application::setMenuShownHook([&](QMenu*) { titlesAtOpen.push_back(titles()); });
    const auto opened = [](qsizetype i) {
        QMenuBar* bar = fw::Application::instance()->renderedMenuBar();
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return bar && popup && popup == bar->actions()[i]->menu();
    };

    QTest::keyClick(keyboardTarget(), Qt::Key_F10);
    ASSERT_TRUE(pumpUntil([&] { return opened(0); }));
    const std::vector<std::string> settled = titles();
    // Only the Window menu takes the English system title; the other menus keep their French
    // titles.
    EXPECT_EQ(settled, (std::vector<std::string>{"Lunavelt", "Fichier", "Edition", "Partager", "Window", "Aide"}));
    const qsizetype count = static_cast<qsizetype>(settled.size());
    // count presses of Right walk every menu and wrap back to the first: with 6 menus, step 6
    // expects menu 6 % 6 = 0.
    for (qsizetype step = 1; step <= count; ++step) {
        SCOPED_TRACE(step);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
        ASSERT_TRUE(pumpUntil([&] { return opened(step % count); }));
        // Extra event processing lets any deferred rebuild happen before the titles are compared.
        processEvents();
        EXPECT_EQ(titles(), settled);
    }
    // Every snapshot taken as a menu showed must equal the settled titles.
    for (const auto& seen : titlesAtOpen)
        EXPECT_EQ(seen, settled);
    // every menu but the application's, which gathers items of the others, says when it opens
    EXPECT_GE(titlesAtOpen.size(), static_cast<std::size_t>(count - 1));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
}

namespace {

// The interface of a widget reached from its window's down the tree, as a screen reader walks it.
bool inTree(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(w->window());
    // The walk goes up through the parents, capped at 32 levels, and succeeds only on reaching the
    // window's own interface. A parent that does not list the child through indexOfChild ends the
    // walk with false.
    for (int depth = 0; face && depth < 32; ++depth) {
        if (face == top)
            return true;
        QAccessibleInterface* parent = face->parent();
        if (!parent || parent->indexOfChild(face) < 0)
            return false;
        face = parent;
    }
    return false;
}

// Same shape as TabCase: the name becomes the test name, and open returns the window to check.
struct ReachCase {
    const char* name;
    const char* language;
    std::function<fw::Window*()> open;
};

class Reach : public Keyboard, public ::testing::WithParamInterface<ReachCase> { };

} // namespace

// Every control that takes the focus is in the accessibility tree with a name and shows that it
// has the focus; nothing else in the window takes it.
TEST_P(Reach, EveryFocusableControlIsNamedInTheTreeAndShowsItsFocus)
{
    const ReachCase& c = GetParam();
    start(c.language);
    fw::Window* w = c.open();
    ASSERT_TRUE(w);
    w->Show();
    QMainWindow* frame = w->frameWidget();
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    // The wait covers windows whose controls appear only after they are shown.
    ASSERT_TRUE(pumpUntil([w] { return !reachable(w).empty(); }));
    const std::set<QWidget*> stops = reachable(w);

    for (QWidget* x : frame->findChildren<QWidget*>()) {
        // Every shown, enabled, Tab-focusable widget must be a known stop; a widget with a focus
        // proxy is skipped because its focus goes to the proxy.
        if (x->isVisible() && x->isEnabled() && (x->focusPolicy() & Qt::TabFocus) && !x->focusProxy()) {
            EXPECT_TRUE(stops.count(x)) << describe(x) << " takes the focus but is no control of the window";
        }
    }
    // Holds the previously checked stop, which is used as the place to park the focus before x's
    // unfocused look is grabbed.
    QWidget* elsewhere = nullptr;
    for (QWidget* x : stops) {
        SCOPED_TRACE(describe(x));
        EXPECT_TRUE(inTree(x)) << "not in the tree";
        EXPECT_FALSE(accessibleName(x).empty()) << "no name";
        // its look without the focus, then with it
        QWidget* other = elsewhere && elsewhere != x
            ? elsewhere
            : *std::find_if(stops.begin(), stops.end(), [x](QWidget* s) { return s != x; });
        // Moving the focus to another stop first means the grab below shows x without any focus.
        other->setFocus(Qt::TabFocusReason);
        pumpUntil([other] { return other->hasFocus(); });
        const QImage without = x->grab().toImage();
        x->setFocus(Qt::TabFocusReason);
        // as after a Tab: the style shows the focus once the keyboard moved it
        frame->setAttribute(Qt::WA_KeyboardFocusChange);
        ASSERT_TRUE(pumpUntil([x] { return x->hasFocus(); }));
        // The focus look can be animated, so the wait passes a longer limit of 2000 to pumpUntil.
        EXPECT_TRUE(pumpUntil([x, &without] { return x->grab().toImage() != without; }, 2000)) << "shows no focus";
        elsewhere = x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Reach,
    ::testing::Values(ReachCase{"MainWindowFrench", "French", [] { return static_cast<fw::Window*>(Mainwin()); }},
                      ReachCase{"MainWindowEnglish", "English", [] { return static_cast<fw::Window*>(Mainwin()); }},
                      ReachCase{"PreferencesFrench", "French",
                                [] {
                                    fw::Application::instance()->dispatchMenu("FichierPréférences");
                                    return static_cast<fw::Window*>(Prefs());
                                }},
                      ReachCase{"PreferencesLanguagesEnglish", "English",
                                [] {
                                    fw::Application::instance()->dispatchMenu("FichierPréférences");
                                    Prefs()->PagePanel1->setValue(1);
                                    return static_cast<fw::Window*>(Prefs());
                                }}),
    [](const ::testing::TestParamInfo<ReachCase>& i) { return std::string(i.param.name); });

// What assistive tools read of the main window's own controls: each list by its tab, the tabs and
// the record's buttons with their roles, the search field's buttons by what they do.
class ReadAs : public Keyboard, public ::testing::WithParamInterface<const char*> { };

TEST_P(ReadAs, TheMainWindowsControlsReadAsTheyShow)
{
    // For each control, this gives the expected accessible role and its name in each interface
    // language.
    struct Named {
        fw::Control* control;
        QAccessible::Role role;
        const char* french;
        const char* english;
    };
    const char* language = GetParam();
    start(language);
    class Mainwin* w = Mainwin();
    // The language parameter chooses which name column each check expects.
    const bool english = std::string(language) == "English";
    const Named named[] = {
        {w->ListBox1.get(), QAccessible::List, "Gratuiciels", "Freewares"},
        {w->ListBoxFav.get(), QAccessible::List, "Mes favoris", "My favorites"},
        {w->StaticText17.get(), QAccessible::PageTab, "Gratuiciels", "Freewares"},
        {w->StaticText18.get(), QAccessible::PageTab, "Mes favoris", "My favorites"},
        {w->ShowWebsiteBTN1.get(), QAccessible::Button, "Site du developpeur", "Site du developpeur"},
        {w->ShowCaptureBTN1.get(), QAccessible::Button, "Capture d'écran", "Capture d'écran"},
        {w->DownloadBTN1.get(), QAccessible::Button, "Télécharger", "Télécharger"},
        {w->ShowWebsiteBTN2.get(), QAccessible::Button, "Developer's website", "Developer's website"},
        {w->ShowCaptureBTN2.get(), QAccessible::Button, "Screenshot", "Screenshot"},
        {w->DownloadBTN2.get(), QAccessible::Button, "Download", "Download"},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.control->Name);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(n.control->widget());
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), n.role);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), english ? n.english : n.french);
        EXPECT_TRUE(inTree(n.control->widget()));
    }
    // the icon of the record is no control
    EXPECT_FALSE(w->HTMLViewer1->widget()->focusPolicy() & Qt::TabFocus);

    QLineEdit* search = nullptr;
    // The last visible QLineEdit found in the frame is taken as the search field.
    for (QLineEdit* e : w->frameWidget()->findChildren<QLineEdit*>()) {
        if (e->isVisible())
            search = e;
    }
    ASSERT_TRUE(search);
    // Typing one letter gives the field some text before its buttons are counted.
    QTest::keyClicks(search, "a");
    int buttons = 0;
    // Only visible tool buttons inside the field are counted, and each must be in the tree with a
    // name.
    for (QToolButton* b : search->findChildren<QToolButton*>()) {
        if (!b->isVisible())
            continue;
        ++buttons;
        EXPECT_TRUE(inTree(b));
        EXPECT_FALSE(accessibleName(b).empty()) << "a button of the search field has no name";
    }
    // the magnifier has no menu to open: it is no button
    EXPECT_EQ(buttons, 1) << "the clear button alone";
}

INSTANTIATE_TEST_SUITE_P(Keyboard, ReadAs, ::testing::Values("French", "English"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The favourites' tab and the Preferences' pages are reached with Tab and pressed with Space.
TEST_F(Keyboard, TabsAndPagesAreReachedFromTheKeyboard)
{
    // A favourites file holding one entry gives the favourites list a row to select.
    writeFile(prefsPath("TallowmarchLunaveltFavoris"), "Stellarium\n");
    start("French");
    class Mainwin* w = Mainwin();
    // The cycle is used here only to check that the favourites' tab is one of its stops.
    std::vector<QWidget*> cycle = tabCycle(w, reachable(w).size());
    ASSERT_TRUE(std::count(cycle.begin(), cycle.end(), w->StaticText18->widget()));
    w->StaticText18->widget()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pumpUntil([w] { return w->StaticText18->hasFocus(); }));
    QTest::keyClick(w->StaticText18->widget(), Qt::Key_Space);
    // Space on the focused tab must switch the page panel to its second page, index 0-based 1.
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    QTest::keyClick(w->StaticText18->widget(), Qt::Key_Tab);
    // The next Tab after the tab must land on the favourites list.
    EXPECT_EQ(QApplication::focusWidget(), w->ListBoxFav->widget());
    QTest::keyClick(w->ListBoxFav->widget(), Qt::Key_Down);
    // Down selects the single favourite at index 0, which must also enable PushButton1.
    EXPECT_EQ(w->ListBoxFav->ListIndex(), 0);
    EXPECT_TRUE(w->PushButton1->Enabled());

    fw::Application::instance()->dispatchMenu("FichierPréférences");
    fw::Window* prefs = Prefs();
    prefs->Show();
    cycle = tabCycle(prefs, reachable(prefs).size());
    // The page button is the native widget that Qt's toolbar created for ToolItem2's action.
    QWidget* languages = prefs->toolbar()->nativeBar()->widgetForAction(Prefs()->ToolbarPREF1->ToolItem2->action());
    ASSERT_TRUE(languages);
    ASSERT_TRUE(std::count(cycle.begin(), cycle.end(), languages)) << "Tab never reaches the pages' buttons";
    languages->setFocus(Qt::TabFocusReason);
    QTest::keyClick(languages, Qt::Key_Space);
    // The page may change a turn later, so the test waits for it.
    EXPECT_TRUE(pumpUntil([] { return Prefs()->PagePanel1->Value() == 1; }));
}

namespace {
// open returns the window placed in front, and close removes it in that case's own way.
struct CloseCase {
    const char* name;
    std::function<QWidget*()> open;
    std::function<void(QWidget*)> close;
};
class KeyboardBack : public Keyboard, public ::testing::WithParamInterface<CloseCase> { };
} // namespace

// When the window in front goes, the window left in front gets the keyboard back (no window
// manager hands it on here): Ctrl+Q then quits.
TEST_P(KeyboardBack, TheWindowLeftInFrontGetsTheKeys)
{
    const CloseCase& c = GetParam();
    start("French");
    QMainWindow* frame = Mainwin()->frameWidget();
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    QWidget* front = c.open();
    ASSERT_TRUE(front);
    front->activateWindow();
    ASSERT_TRUE(pumpUntil([front] { return QApplication::activeWindow() == front; }));
    c.close(front);
    // On failure, the message names the window that holds activation instead, or "none", and says
    // whether the main window is still visible.
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none")
        << " visible " << frame->isVisible();
    // Ctrl+Q goes to whatever now has the keyboard, which must be the main window.
    QTest::keyClick(keyboardTarget(), Qt::Key_Q, Qt::ControlModifier);
    // a loaded machine may carry the shortcut out a turn later
    pumpUntil([this] { return !m_quits.empty(); });
    // Exactly one entry, 0, must have been recorded in m_quits.
    EXPECT_EQ(m_quits, std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(
    WithoutAWindowManager, KeyboardBack,
    ::testing::Values(CloseCase{"Preferences",
                                [] {
                                    fw::Application::instance()->dispatchMenu("FichierPréférences");
                                    return static_cast<QWidget*>(Prefs()->frameWidget());
                                },
                                [](QWidget*) { Prefs()->Close(); }},
                      CloseCase{"MessageBox",
                                [] {
                                    auto* box = new QMessageBox(QMessageBox::Information, "", "Lunavelt");
                                    // The box deletes itself when it closes, so its pointer is
                                    // used only until accept().
                                    box->setAttribute(Qt::WA_DeleteOnClose);
                                    box->show();
                                    return static_cast<QWidget*>(box);
                                },
                                [](QWidget* box) { static_cast<QMessageBox*>(box)->accept(); }},
                      CloseCase{"WelcomeAssistant",
                                [] {
                                    assistantaccueil()->Show();
                                    return static_cast<QWidget*>(assistantaccueil()->frameWidget());
                                },
                                // its last button: the main window shows again
                                [](QWidget*) { assistantaccueil()->PushButton3_Action(); }}),
    [](const ::testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });
