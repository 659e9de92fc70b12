#include "support/ProgramFixture.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/ListBox.h"
#include "framework/Toolbar.h"
#include "framework/Window.h"
#include "mail/envoisficheemail.h"
#include "mail/sendDemoWindow.h"
#include "mail/signalerprobleme.h"
#include "setup/Prefs.h"
#include "setup/assistant.h"
#include "setup/assistantaccueil.h"

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <set>

namespace {

std::string accessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed().toStdString() : std::string();
}

std::string describe(QWidget* w)
{
    return w->metaObject()->className() + std::string(" '") + accessibleName(w) + "' at " +
        std::to_string(w->mapTo(w->window(), QPoint()).x()) + "," + std::to_string(w->mapTo(w->window(), QPoint()).y());
}

// Every control the keyboard should reach now: shown, enabled tab stops, the toolbar's too.
std::set<QWidget*> reachable(fw::Window* w)
{
    std::set<QWidget*> out;
    for (fw::Control* c : w->controls()) {
        if (c->isTabStop() && c->widget()->isVisible())
            out.insert(c->widget());
    }
    if (w->toolbar() && w->toolbar()->nativeBar()) {
        for (QWidget* child : w->toolbar()->nativeBar()->findChildren<QWidget*>()) {
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled())
                out.insert(child);
        }
    }
    return out;
}

class Keyboard : public ProgramFixture {
protected:
    void start(const char* language)
    {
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
        if (!pumpUntil([frame] { return QApplication::activeWindow() == frame; }))
            return {};
        QWidget* first = nullptr;
        for (QWidget* c : reachable(w)) {
            if (!first)
                first = c;
        }
        if (!first)
            return {};
        first->setFocus(Qt::TabFocusReason);
        pumpUntil([first] { return QApplication::focusWidget() == first; });
        std::vector<QWidget*> seen{QApplication::focusWidget()};
        for (std::size_t i = 0; i < stops + 1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(QApplication::focusWidget());
            if (seen.back() == seen.front())
                break;
        }
        return seen;
    }
};

} // namespace

// Every window: Tab visits each shown control once, in reading order (top to bottom, left to
// right in a row), then comes back round; every control it stops at has a name to read.
TEST_F(Keyboard, TabVisitsEveryControlInReadingOrderAndEachHasAName)
{
    struct Case {
        const char* window;
        const char* language;
        std::function<fw::Window*()> open;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + ", " + c.language);
        TearDown();
        SetUp();
        start(c.language);
        fw::Window* w = c.open();
        ASSERT_TRUE(w);
        w->Show();
        // some windows bring their controls in with an animation
        ASSERT_TRUE(pumpUntil([w] { return w->frameWidget()->isVisible() && !reachable(w).empty(); }));
        const std::set<QWidget*> stops = reachable(w);
        ASSERT_GE(stops.size(), 1u);

        std::vector<QWidget*> cycle = tabCycle(w, stops.size());
        ASSERT_GE(cycle.size(), 2u);
        ASSERT_EQ(cycle.front(), cycle.back()) << "Tab never came back to " << describe(cycle.front());
        cycle.pop_back();
        EXPECT_EQ(std::set<QWidget*>(cycle.begin(), cycle.end()), stops);
        EXPECT_EQ(cycle.size(), stops.size()) << "a control was visited twice";

        // from the top-left stop, each next one is further right in its row or lower down
        const auto at = [](QWidget* x) { return x->mapTo(x->window(), QPoint()); };
        const auto start = std::min_element(cycle.begin(), cycle.end(), [&](QWidget* a, QWidget* b) {
            return std::make_pair(at(a).y(), at(a).x()) < std::make_pair(at(b).y(), at(b).x());
        });
        std::rotate(cycle.begin(), start, cycle.end());
        for (std::size_t i = 1; i < cycle.size(); ++i) {
            QWidget* a = cycle[i - 1];
            QWidget* b = cycle[i];
            const bool backLeftInRow = at(b).x() < at(a).x() && at(b).y() < at(a).y() + a->height() / 2;
            const bool upARow = at(b).y() + b->height() < at(a).y();
            EXPECT_FALSE(backLeftInRow || upARow) << describe(a) << " then " << describe(b);
        }
        for (QWidget* x : cycle)
            EXPECT_FALSE(accessibleName(x).empty()) << describe(x) << " has no name";
    }
}

// The record's buttons are buttons for the keyboard too: Space presses the focused one.
TEST_F(Keyboard, SpacePressesTheFocusedRecordButton)
{
    start("French");
    Mainwin()->frameWidget()->activateWindow();
    ASSERT_TRUE(pumpUntil([] { return QApplication::activeWindow() == Mainwin()->frameWidget(); }));
    PlasticButtonClass* site =
        Mainwin()->ShowWebsiteBTN1->isShown() ? Mainwin()->ShowWebsiteBTN1.get() : Mainwin()->ShowWebsiteBTN2.get();
    ASSERT_TRUE(site->isShown());
    int pressed = 0;
    site->Action = [&pressed] { ++pressed; };
    site->widget()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pumpUntil([site] { return site->hasFocus(); }));
    EXPECT_EQ(accessibleName(site->widget()), site->Caption);
    QTest::keyClick(site->widget(), Qt::Key_Space);
    QTest::keyClick(site->widget(), Qt::Key_A);
    EXPECT_EQ(pressed, 1);
    site->Disable();
    QTest::keyClick(site->widget(), Qt::Key_Space);
    EXPECT_EQ(pressed, 1) << "a disabled button does not press";
}
