// The Window menu's title, given by the system's standard Window menu the first time the menu
// opens, reads in the interface's language like the other titles, whatever the system speaks.

#include "support/CaseName.h"
#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "components/WindowMenu.h"
#include "framework/Application.h"
#include "framework/KeyboardAccess.h"
#include "framework/ListBox.h"

#include <QAction>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <string>

namespace {

struct TitleCase {
    const char* interface;
    QLocale::Language system;
    const char* title;
};

class WindowMenuTitle : public ProgramFixture, public ::testing::WithParamInterface<TitleCase> {
protected:
    void TearDown() override
    {
        ProgramFixture::TearDown();
        QLocale::setDefault(QLocale::system());
    }
};

QMenu* windowMenu()
{
    QMenuBar* bar = fw::Application::instance()->renderedMenuBar();
    for (QAction* a : bar ? bar->actions() : QList<QAction*>()) {
        if (a->menu() && a->menu()->objectName() == QStringLiteral("FenêtreMenu"))
            return a->menu();
    }
    return nullptr;
}

} // namespace

TEST_P(WindowMenuTitle, FollowsTheInterfaceNotTheSystem)
{
    const TitleCase& c = GetParam();
    QLocale::setDefault(QLocale(c.system));
    WindowMenu::setSharedStateForTests(false, false);
    writeSettings({.launchCheck = "noupdate", .language = c.interface, .downloadsFolder = std::nullopt});
    startProgram();
    // a record shown applies the interface language
    Mainwin()->ListBox1->setListIndex(0);
    processEvents();
    QMenu* menu = windowMenu();
    ASSERT_TRUE(menu);
    // opened as the user does: the system's title replaces the design's
    menu->popup(QPoint(0, 0));
    menu->hide();
    processEvents();
    menu = windowMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(fw::menuTitle(menu).toStdString(), c.title);
    QString shown = menu->menuAction()->text();
    shown.remove(QLatin1Char('&'));
    EXPECT_EQ(shown.toStdString(), c.title);
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowMenuTitle,
                         ::testing::Values(TitleCase{"French", QLocale::English, "Fenêtre"},
                                           TitleCase{"English", QLocale::French, "Window"}),
                         [](const ::testing::TestParamInfo<TitleCase>& i) {
                             return caseName(std::string(i.param.interface) + " interface");
                         });
