// Keys and clicks in the main window as a user meets them: from the window as it opens, with the
// welcome panel still over the list column.

#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "framework/Toolbar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QTest>

namespace {

std::string record(const std::string& name, const std::string& category)
{
    const std::string v[18] = {"Intel",
                               category,
                               "http://127.0.0.1:9/" + name,
                               "English " + name,
                               "Français " + name,
                               "-",
                               "non",
                               "non",
                               "non",
                               "non",
                               "3",
                               "x",
                               "OS " + name,
                               "Aucune",
                               "Aucun",
                               "Size " + name,
                               "1.0",
                               "http://127.0.0.1:9/"};
    std::string out = "<key>" + name + "</key><dict>";
    for (const std::string& s : v)
        out += "<key>k</key><string>" + s + "</string>";
    return out + "</dict>";
}

class MainwinKeys : public ProgramFixture {
protected:
    // Alpha and Gamma are games, Beta a calculator; the favourites file holds Beta.
    class Mainwin* start(const std::string& language)
    {
        writeSettings({.language = language, .downloadsFolder = std::nullopt});
        writeFile(prefsPath("TallowmarchLunaveltFavoris"), "Beta\n");
        writeCatalogue("<?xml version=\"1.0\"?><plist><dict><key>date</key><string>1</string>" +
                       record("Alpha", "Jeux") + record("Beta", "Calculs") + record("Gamma", "Jeux") +
                       "</dict></plist>");
        startProgram();
        class Mainwin* w = Mainwin();
        w->Show();
        w->frameWidget()->activateWindow();
        EXPECT_TRUE(pumpUntil([w] { return QApplication::activeWindow() == w->frameWidget(); }));
        return w;
    }

    // A click where the user sees the row: on whatever lies uppermost there.
    static void clickRow(fw::ListBox& list, int row)
    {
        auto* view = static_cast<QAbstractItemView*>(list.widget());
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QWidget* content = list.window()->contentWidget();
        const QPoint at = view->viewport()->mapTo(content, r.center());
        QWidget* top = content->childAt(at);
        ASSERT_TRUE(top);
        QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFrom(content, at));
    }
    static void clickLabel(fw::StaticText& label)
    {
        QTest::mouseClick(label.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    }
    // A key as the user types it: to whatever has the keyboard.
    static void press(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing has the keyboard";
        QTest::keyClick(focus, key);
    }
};

struct ArrowCase {
    const char* name;
    const char* language;
    bool favouritesPage; // the favourites' tab clicked first
    bool clickFirst; // a click on the first row first
};

class ArrowKeys : public MainwinKeys, public ::testing::WithParamInterface<ArrowCase> { };

} // namespace

// From the window as it opens, the arrows step through the records, not the categories; letters
// choose no category. They do so on the favourites page too and after a click on a row.
TEST_P(ArrowKeys, MoveTheCatalogueSelection)
{
    const ArrowCase& c = GetParam();
    class Mainwin* w = start(c.language);
    if (c.clickFirst) {
        clickRow(*w->ListBox1, 0);
        ASSERT_EQ(w->NameText->Text(), "Alpha");
    }
    if (c.favouritesPage)
        clickLabel(*w->StaticText18);
    press(Qt::Key_Down);
    EXPECT_EQ(w->ListBox1->ListIndex(), c.clickFirst ? 1 : 0);
    EXPECT_EQ(w->NameText->Text(), c.clickFirst ? "Beta" : "Alpha");
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    EXPECT_EQ(w->NameText->Text(), c.clickFirst ? "Beta" : "Alpha");
    QTest::keyClicks(QApplication::focusWidget(), "cal");
    EXPECT_EQ(w->Categorie->Text(), "Tous");
    EXPECT_EQ(w->ListBox1->ListCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(FromTheOpenWindow, ArrowKeys,
                         ::testing::Values(ArrowCase{"French", "French", false, false},
                                           ArrowCase{"English", "English", false, false},
                                           ArrowCase{"FavouritesPage", "French", true, false},
                                           ArrowCase{"AfterAClick", "French", false, true},
                                           ArrowCase{"AfterAClickOnTheFavouritesPage", "English", true, true}),
                         [](const ::testing::TestParamInfo<ArrowCase>& i) { return std::string(i.param.name); });

// One click on a favourite while the welcome panel still shows: the favourite is shown and
// selected, can be removed, and the list has the keys.
TEST_F(MainwinKeys, OneClickOnAFavouriteAfterStartShowsItAndEnablesRemoval)
{
    class Mainwin* w = start("French");
    clickLabel(*w->StaticText18);
    ASSERT_EQ(w->PagePanel1->Value(), 1);
    clickRow(*w->ListBoxFav, 0);
    EXPECT_EQ(w->NameText->Text(), "Beta");
    EXPECT_EQ(w->ListBoxFav->ListIndex(), 0);
    EXPECT_TRUE(w->PushButton1->Enabled());
    EXPECT_EQ(QApplication::focusWidget(), w->ListBoxFav->widget());
    QTest::mouseClick(w->PushButton1->widget(), Qt::LeftButton);
    EXPECT_EQ(w->ListBoxFav->ListCount(), 0);
}

// After the favourite on show is removed, the catalogue list keeps no highlighted row: a click on
// the row it had shows that record again.
TEST_F(MainwinKeys, AfterRemovingTheShownFavouriteAClickOnTheCatalogueRowShowsIt)
{
    class Mainwin* w = start("French");
    clickRow(*w->ListBox1, 1);
    ASSERT_EQ(w->NameText->Text(), "Beta");
    clickLabel(*w->StaticText18);
    clickRow(*w->ListBoxFav, 0);
    ASSERT_EQ(w->NameText->Text(), "Beta");
    QTest::mouseClick(w->PushButton1->widget(), Qt::LeftButton);
    ASSERT_EQ(w->NameText->Text(), "Aucun");
    EXPECT_EQ(w->ListBox1->ListIndex(), -1);
    EXPECT_FALSE(w->Toolbar11->ToolItem3->Enabled()) << "nothing shown to add";

    clickLabel(*w->StaticText17);
    clickRow(*w->ListBox1, 1);
    EXPECT_EQ(w->NameText->Text(), "Beta");
    EXPECT_TRUE(w->Toolbar11->ToolItem3->Enabled());
}

// "Ajouter aux Favoris" stays disabled until a catalogue record is shown, whatever the tabs do.
TEST_F(MainwinKeys, AddingStaysDisabledUntilARecordIsShown)
{
    class Mainwin* w = start("French");
    fw::ToolItem* add = w->Toolbar11->ToolItem3;
    EXPECT_FALSE(add->Enabled());
    clickLabel(*w->StaticText18);
    clickLabel(*w->StaticText17);
    EXPECT_FALSE(add->Enabled());
    // a favourite shown is no catalogue row to add
    clickLabel(*w->StaticText18);
    clickRow(*w->ListBoxFav, 0);
    clickLabel(*w->StaticText17);
    EXPECT_FALSE(add->Enabled());
    clickRow(*w->ListBox1, 2);
    EXPECT_TRUE(add->Enabled());
    clickLabel(*w->StaticText18);
    clickLabel(*w->StaticText17);
    EXPECT_TRUE(add->Enabled()) << "the catalogue row is still chosen";
}

struct SwitchCase {
    const char* name;
    const char* from;
    const char* to;
};

class LanguageSwitch : public MainwinKeys, public ::testing::WithParamInterface<SwitchCase> { };

// After a language switch the category menu on show names the category the list holds; the
// switch itself neither rebuilds the list nor loses its selection.
TEST_P(LanguageSwitch, CategoryMenuAndListAgree)
{
    const SwitchCase& c = GetParam();
    class Mainwin* w = start(c.from);
    const bool english = std::string(c.from) == "English";
    fw::PopupMenu* before = english ? w->ChangeCat1.get() : w->ChangeCat.get();
    before->setListIndex(7); // "Jeux" / "Games"
    ASSERT_EQ(w->Categorie->Text(), "Jeux");
    ASSERT_EQ(w->ListBox1->ListCount(), 2);
    w->ListBox1->setListIndex(1);
    ASSERT_EQ(w->NameText->Text(), "Gamma");

    w->checklangage->setText(c.to);
    fw::PopupMenu* shown = english ? w->ChangeCat.get() : w->ChangeCat1.get();
    ASSERT_TRUE(shown->isShown());
    EXPECT_EQ(shown->Text(), english ? "Jeux" : "Games");
    EXPECT_EQ(w->Categorie->Text(), "Jeux");
    EXPECT_EQ(w->ListBox1->ListCount(), 2);
    EXPECT_EQ(w->ListBox1->ListIndex(), 1);
    // each selection relabels the window again: it changes nothing of the filter either
    w->ListBox1->setListIndex(0);
    EXPECT_EQ(w->ListBox1->ListCount(), 2);
    EXPECT_EQ(shown->Text(), english ? "Jeux" : "Games");
}

INSTANTIATE_TEST_SUITE_P(BothWays, LanguageSwitch,
                         ::testing::Values(SwitchCase{"FrenchToEnglish", "French", "English"},
                                           SwitchCase{"EnglishToFrench", "English", "French"}),
                         [](const ::testing::TestParamInfo<SwitchCase>& i) { return std::string(i.param.name); });
