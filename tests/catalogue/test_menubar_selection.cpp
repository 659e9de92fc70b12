// A record chosen while the menu bar is in use: the bar and its menus stay as they are, so a menu
// open from the keyboard stays open, and the toolkit's translations are not reloaded.

#include "support/CaseName.h"
#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/ListBox.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// Counts the language changes the toolkit sends the widgets.
class LanguageChanges : public QObject {
public:
    // Filters every object's events for as long as it lives; copying is deleted because the filter
    // registration belongs to this one object.
    LanguageChanges() { qApp->installEventFilter(this); }
    ~LanguageChanges() override { qApp->removeEventFilter(this); }
    LanguageChanges(const LanguageChanges&) = delete;
    LanguageChanges& operator=(const LanguageChanges&) = delete;
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::LanguageChange)
            ++count;
        // Returning false lets each event go on to its receiver; the filter only counts.
        return false;
    }
};

struct SelectionCase {
    const char* language;
};

class MenuBarAcrossSelection : public ProgramFixture, public ::testing::WithParamInterface<SelectionCase> { };

} // namespace

TEST_P(MenuBarAcrossSelection, AMenuOpenFromTheKeyboardStaysOpenWhileARecordIsChosen)
{
    writeSettings({.launchCheck = "noupdate", .language = GetParam().language, .downloadsFolder = std::nullopt});
    startProgram();
    class Mainwin* w = Mainwin();
    ASSERT_GE(w->ListBox1->ListCount(), 2);
    // the first record applies the interface language, bar included
    w->ListBox1->setListIndex(0);
    QMainWindow* frame = w->frameWidget();
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    fw::Application* app = fw::Application::instance();
    // QPointer turns null if the bar is destroyed, so a rebuild is caught instead of read through
    // a dangling pointer.
    const QPointer<QMenuBar> bar = app->renderedMenuBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(pumpUntil([&bar] { return bar->isVisible(); }));
    // Each menu is held by QPointer so identity can be compared after the selection, and deletion
    // shows as null.
    std::vector<QPointer<QMenu>> menus;
    for (QAction* a : bar->actions())
        menus.emplace_back(a->menu());

    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
    QTest::keyClick(target, Qt::Key_F10);
    ASSERT_TRUE(pumpUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); })) << "F10";
    const QPointer<QMenu> open = qobject_cast<QMenu*>(QApplication::activePopupWidget());

    LanguageChanges changes;
    const std::string before = w->NameText->Text();
    // Queued with a zero delay so the selection runs from the event loop while the popup is open,
    // as a user's choice would.
    QTimer::singleShot(0, frame, [w] { w->ListBox1->setListIndex(1); });
    ASSERT_TRUE(pumpUntil([w, &before] { return w->NameText->Text() != before; }));
    // One more pass lets events posted by the selection arrive before anything is checked.
    processEvents();

    EXPECT_EQ(app->renderedMenuBar(), bar.data()) << "the bar was rebuilt";
    ASSERT_TRUE(bar);
    const QList<QAction*> titles = bar->actions();
    ASSERT_EQ(static_cast<std::size_t>(titles.size()), menus.size());
    for (qsizetype i = 0; i < titles.size(); ++i)
        EXPECT_EQ(titles[i]->menu(), menus[static_cast<std::size_t>(i)].data()) << "menu " << i << " was rebuilt";
    EXPECT_TRUE(open && open->isVisible()) << "the open menu closed";
    EXPECT_EQ(QApplication::activePopupWidget(), open.data());
    EXPECT_EQ(changes.count, 0) << "the translations were reloaded";

    // Closing the menu keeps the open popup from carrying into the next test.
    if (open)
        QTest::keyClick(open, Qt::Key_Escape);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, MenuBarAcrossSelection,
                         ::testing::Values(SelectionCase{"French"}, SelectionCase{"English"}),
                         [](const ::testing::TestParamInfo<SelectionCase>& i) { return caseName(i.param.language); });
