#include "support/CaseName.h"
#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Menu.h"
#include "shell/Pictures.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

// Records with every field; no address reaches beyond this machine.
std::string record(const std::string& name, const std::string& mark, const std::string& en,
                   const std::string& remark = "Aucune")
{
    const std::string v[18] = {"Intel",
                               "Jeux",
                               "http://127.0.0.1:9/" + name,
                               "English " + name,
                               "Français " + name,
                               "-",
                               "non",
                               en,
                               "non",
                               "non",
                               mark,
                               "x",
                               "OS " + name,
                               remark,
                               "http://127.0.0.1:9/shot",
                               "Size " + name,
                               "2.0",
                               "http://127.0.0.1:9/"};
    std::string out = "<key>" + name + "</key><dict>";
    for (const std::string& s : v)
        out += "<key>k</key><string>" + s + "</string>";
    return out + "</dict>";
}

// no catalogue check at launch: its message would mix with what these tests watch
const std::string kFrench = bytesOf({.launchCheck = "noupdate", .language = "French"});
const char* kFavourites = "TallowmarchLunaveltFavoris";

class Favourites : public ProgramFixture {
protected:
    void start(const std::string& favourites)
    {
        if (!favourites.empty())
            writeFile(prefsPath(kFavourites), favourites);
        writeSettings(kFrench);
        writeCatalogue("<?xml version=\"1.0\"?><plist><dict><key>date</key><string>1</string>" +
                       record("Alpha", "5", "oui") + record("Beta", "2", "non") + "</dict></plist>");
        startProgram();
    }
    std::string favourites() { return readFile(prefsPath(kFavourites)); }
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        for (int i = 0; i < Mainwin()->ListBoxFav->ListCount(); ++i)
            out.push_back(Mainwin()->ListBoxFav->List(i));
        return out;
    }
    void addSelected(int catalogueRow)
    {
        Mainwin()->StaticText17_MouseDown(0, 0); // catalogue tab
        Mainwin()->ListBox1->setListIndex(catalogueRow);
        Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->ToolItem3);
    }
    void clickRow(fw::ListBox& list, int row)
    {
        auto* view = static_cast<QAbstractItemView*>(list.widget());
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
};

} // namespace

TEST_F(Favourites, RoundTripWithDuplicatesAndANameLeftOutOfTheCatalogue)
{
    start("Alpha\nBeta\nAlpha\nGhost\n");
    class Mainwin* w = Mainwin();
    ASSERT_EQ(rows(), (std::vector<std::string>{"Alpha", "Beta", "Alpha", "Ghost"}));
    EXPECT_FALSE(w->PushButton1->Enabled());

    // a catalogue selection enables adding and leaves removing as it was
    w->ListBox1->setListIndex(1);
    EXPECT_EQ(w->NameText->Text(), "Beta");
    EXPECT_TRUE(w->Toolbar11->ToolItem3->Enabled());
    EXPECT_FALSE(w->PushButton1->Enabled());

    w->ListBoxFav->setListIndex(2);
    EXPECT_EQ(w->NameText->Text(), "Alpha");
    EXPECT_EQ(w->StarSoft->Backdrop(), Star5());
    EXPECT_TRUE(w->lang_en->Visible());
    EXPECT_TRUE(w->PushButton1->Enabled());

    // "Ghost" sits at row 3, past the catalogue's two records: nothing of Alpha may stay
    w->PushButton1->setEnabled(false);
    w->ListBoxFav->setListIndex(3);
    EXPECT_EQ(w->NameText->Text(), "Aucun");
    EXPECT_EQ(w->VersionText->Text(), "Aucun");
    EXPECT_EQ(w->FrDescText->Text(), "Aucune");
    EXPECT_EQ(w->CatText2->Text(), "Aucune");
    EXPECT_EQ(w->OSText->Text(), "Aucune");
    EXPECT_EQ(w->BinarText->Text(), "Aucune");
    EXPECT_EQ(w->RemarqueText->Text(), "Aucune");
    EXPECT_EQ(w->test->Text(), "...");
    EXPECT_EQ(w->MarkText->Text(), "0/5");
    EXPECT_EQ(w->StarSoft->Backdrop(), nullptr);
    EXPECT_FALSE(w->lang_en->Visible());
    EXPECT_EQ(w->DownLinkText, "");
    EXPECT_EQ(w->WebLinkText, "");
    EXPECT_EQ(w->ScreenText, "");
    EXPECT_FALSE(w->ShowCaptureBTN1->Enabled());
    EXPECT_FALSE(w->ShowCaptureBTN2->Enabled());
    // it can still be removed
    EXPECT_TRUE(w->PushButton1->Enabled());

    // a name already kept, then no catalogue row selected: neither adds a row
    addSelected(1);
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    EXPECT_EQ(w->Canvas16->Backdrop(), TBListFR3());
    EXPECT_EQ(w->Canvas13->Backdrop(), TBListFR4());
    EXPECT_FALSE(w->Toolbar11->ToolItem3->Enabled());
    EXPECT_EQ(w->ListBoxFav->ListIndex(), 3);
    addSelected(-1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "Beta", "Alpha", "Ghost"}));

    w->Close();
    EXPECT_EQ(favourites(), "Alpha\nBeta\nAlpha\nGhost\n");
    EXPECT_EQ(m_quits, std::vector<int>{0});
}

// What the file holds loads as it stands, duplicates and empty lines included.
TEST_F(Favourites, TheFileLoadsAsItStands)
{
    writeFile(prefsPath(kFavourites), "Alpha\nBeta\nAlpha\nGhost\nBeta\n\n");
    start("");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "Beta", "Alpha", "Ghost", "Beta", ""}));
}

// Every change reaches the file at once, so a kill or a crash loses nothing; the same name is
// kept once, whatever its case, and nothing is added without a catalogue row.
TEST_F(Favourites, EachChangeIsWrittenAtOnceAndANameIsKeptOnce)
{
    start("");
    class Mainwin* w = Mainwin();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> rows;
    };
    const Step steps[] = {
        {"no catalogue row selected", [&] { addSelected(-1); }, {}},
        {"add Beta", [&] { addSelected(1); }, {"Beta"}},
        {"Beta again", [&] { addSelected(1); }, {"Beta"}},
        {"add Alpha", [&] { addSelected(0); }, {"Beta", "Alpha"}},
        {"remove Beta",
         [&] {
             w->ListBoxFav->setListIndex(0);
             w->PushButton1->Push();
         },
         {"Alpha"}},
        {"Beta after its removal", [&] { addSelected(1); }, {"Alpha", "Beta"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(rows(), s.rows);
        std::string file;
        for (const std::string& r : s.rows)
            file += r + "\n";
        EXPECT_EQ(favourites(), file);
    }
    // the same name in another case is the same favourite
    w->ListBox1->SetRows({"ALPHA"});
    addSelected(0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "Beta"}));
}

// Removing the favourite on show clears the sheet; removing another leaves it.
TEST_F(Favourites, RemovingTheShownFavouriteClearsTheSheet)
{
    start("Alpha\nBeta\n");
    class Mainwin* w = Mainwin();
    w->ListBoxFav->setListIndex(1);
    ASSERT_EQ(w->NameText->Text(), "Beta");
    w->PushButton1->Push();
    EXPECT_EQ(w->NameText->Text(), "Aucun");
    EXPECT_EQ(w->VersionText->Text(), "Aucun");
    EXPECT_EQ(w->DownLinkText, "");
    EXPECT_EQ(w->MarkText->Text(), "0/5");

    // the arrow keys moved the catalogue's selection meanwhile: the sheet shows that record
    w->ListBoxFav->setListIndex(0);
    w->ListBox1->setListIndex(1);
    ASSERT_EQ(w->NameText->Text(), "Beta");
    w->PushButton1->Push();
    EXPECT_EQ(w->NameText->Text(), "Beta");
    EXPECT_TRUE(rows().empty());
}

TEST_F(Favourites, RemovingTakesOnlyTheSelectedRow)
{
    start("Alpha\nBeta\n");
    class Mainwin* w = Mainwin();
    w->Show();

    // nothing selected: nothing removed
    w->PushButton1_Action();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_FALSE(w->PushButton1->Enabled());

    w->StaticText18_MouseDown(0, 0);
    clickRow(*w->ListBoxFav, 0);
    ASSERT_EQ(w->ListBoxFav->ListIndex(), 0);
    ASSERT_TRUE(w->PushButton1->Enabled());
    w->PushButton1->Push();
    EXPECT_EQ(rows(), std::vector<std::string>{"Beta"});
    EXPECT_FALSE(w->PushButton1->Enabled());
    EXPECT_EQ(w->ListBoxFav->ListIndex(), -1);

    // the row that moved up can be chosen with a click
    clickRow(*w->ListBoxFav, 0);
    EXPECT_EQ(w->NameText->Text(), "Beta");
    EXPECT_TRUE(w->PushButton1->Enabled());

    // a double click disables removing
    w->ListBoxFav_CellAction(0, 0);
    EXPECT_FALSE(w->PushButton1->Enabled());

    w->ListBoxFav->setListIndex(0);
    w->PushButton1->Push();
    EXPECT_TRUE(rows().empty());
    w->Close();
    EXPECT_EQ(favourites(), "");
}

TEST_F(Favourites, MissingFileGivesAnEmptyListAndAnEmptyFileAtClose)
{
    start("");
    EXPECT_TRUE(rows().empty());
    Mainwin()->Close();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(prefsPath(kFavourites))));
    EXPECT_EQ(favourites(), "");
}

TEST_F(Favourites, ClosingWithoutHavingLoadedThemKeepsTheFile)
{
    // a program file whose bundle cannot be reached: neither the catalogue nor the favourites load
    fw::Application::setExecutableFileOverride("/Lunavelt");
    writeFile(prefsPath(kFavourites), "Alpha\nBeta\n");
    writeSettings(kFrench);
    startProgram();
    EXPECT_TRUE(rows().empty());
    Mainwin()->ListBoxFav->AddRow("Gamma");
    ASSERT_EQ(rows().size(), 1u);
    Mainwin()->Close();
    EXPECT_EQ(favourites(), "Alpha\nBeta\n");
}

// Each list's row delegate belongs to its view and goes with it.
TEST_F(Favourites, TheRowDelegatesGoWithTheirLists)
{
    start("Alpha\n");
    std::vector<QPointer<QAbstractItemDelegate>> delegates;
    for (fw::ListBox* list : {Mainwin()->ListBox1.get(), Mainwin()->ListBoxFav.get()}) {
        auto* view = static_cast<QAbstractItemView*>(list->widget());
        ASSERT_NE(view->itemDelegate(), nullptr);
        EXPECT_EQ(view->itemDelegate()->parent(), view);
        delegates.emplace_back(view->itemDelegate());
    }
    Mainwin()->Close();
    EXPECT_TRUE(pumpUntil([&] { return !delegates[0] && !delegates[1]; }));
}

namespace {

// A command of the main window, and whether the user is offered it: a button or a click zone
// shown and enabled, a toolbar item or a menu item enabled.
struct Command {
    const char* name;
    std::function<bool(class Mainwin&)> offered;
};

template <class Control> std::function<bool(class Mainwin&)> shownAndEnabled(Control Mainwin::*control)
{
    return [control](class Mainwin& w) { return (w.*control)->Visible() && (w.*control)->Enabled(); };
}

std::function<bool(class Mainwin&)> toolItem(fw::ToolButton* Toolbar1::*item)
{
    return [item](class Mainwin& w) { return (w.Toolbar11.get()->*item)->Enabled(); };
}

std::function<bool(class Mainwin&)> menuItem(const char* name)
{
    return [name](class Mainwin&) {
        fw::MenuItem* item = fw::Application::instance()->MenuBar()->Find(name);
        return item && (item->AutoEnable || item->Enabled);
    };
}

// Every command of the sheet, the toolbar and the menus the main window serves. The remove
// button is left out: it follows the favourites list's own selection.
const std::vector<Command>& commands()
{
    static const std::vector<Command> all = {
        {"Télécharger", shownAndEnabled(&Mainwin::DownloadBTN1)},
        {"Download", shownAndEnabled(&Mainwin::DownloadBTN2)},
        {"Site du developpeur", shownAndEnabled(&Mainwin::ShowWebsiteBTN1)},
        {"Developer's website", shownAndEnabled(&Mainwin::ShowWebsiteBTN2)},
        {"Capture d'écran", shownAndEnabled(&Mainwin::ShowCaptureBTN1)},
        {"Screenshot", shownAndEnabled(&Mainwin::ShowCaptureBTN2)},
        {"partner arrow", shownAndEnabled(&Mainwin::Canvas11)},
        {"Soumettre Freeware", toolItem(&Toolbar1::ToolItem1)},
        {"Mises à jour", toolItem(&Toolbar1::ToolItem2)},
        {"Ajouter aux Favoris", toolItem(&Toolbar1::ToolItem3)},
        {"Graver les programmes", toolItem(&Toolbar1::ToolItem6)},
        {"Imprimer", toolItem(&Toolbar1::ToolItem7)},
        {"FichierImprimer", menuItem("FichierImprimer")},
        {"PartagerEnvoyerlaficheparemail", menuItem("PartagerEnvoyerlaficheparemail")},
        {"SignalerUnemiseajour", menuItem("SignalerUnemiseajour")},
        {"SignalerUneprobleme", menuItem("SignalerUneprobleme")},
        {"PartagerGraverlesgratuicielstéléchargés", menuItem("PartagerGraverlesgratuicielstéléchargés")},
        {"RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt",
         menuItem("RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt")},
        {"RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées",
         menuItem("RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées")},
        {"FenêtreFermer", menuItem("FenêtreFermer")},
    };
    return all;
}

std::vector<bool> offeredCommands(class Mainwin& w)
{
    std::vector<bool> out;
    for (const Command& c : commands())
        out.push_back(c.offered(w));
    return out;
}

// The ways the sheet comes to show no record.
struct NoRecordWay {
    const char* what;
    void (*reach)(class Mainwin& w);
};

class ClearedSheet : public Favourites, public ::testing::WithParamInterface<NoRecordWay> { };

const NoRecordWay kNoRecordWays[] = {
    // below the list's rows: no row is chosen by the press
    {"welcome panel pressed", [](class Mainwin& w) { w.Canvas10_MouseDown(100, 480); }},
    {"shown favourite removed",
     [](class Mainwin& w) {
         w.ListBoxFav->setListIndex(0);
         ASSERT_EQ(w.NameText->Text(), "Alpha");
         ASSERT_TRUE(w.Canvas11->Visible());
         w.PushButton1->Push();
     }},
    {"favourite left the catalogue",
     [](class Mainwin& w) {
         w.ListBoxFav->setListIndex(0);
         ASSERT_EQ(w.NameText->Text(), "Alpha");
         w.ListBoxFav->setListIndex(1);
     }},
};

} // namespace

// Removing the shown favourite left "Télécharger" and "Site du developpeur" on an "Aucun"
// sheet: the download failed and the site button opened nothing.
TEST_P(ClearedSheet, OffersTheCommandsOfTheStart)
{
    writeFile(prefsPath(kFavourites), "Alpha\nGhost\n");
    writeSettings(kFrench);
    writeCatalogue("<?xml version=\"1.0\"?><plist><dict><key>date</key><string>1</string>" +
                   record("Alpha", "5", "oui", "En partenariat avec Pim-Tessaro.") + record("Beta", "2", "non") +
                   "</dict></plist>");
    startProgram();
    class Mainwin* w = Mainwin();
    w->Show();
    const std::vector<bool> atStart = offeredCommands(*w);
    ASSERT_FALSE(atStart[0]) << "nothing to download before a record";

    GetParam().reach(*w);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(w->NameText->Text(), "Aucun");
    const std::vector<bool> cleared = offeredCommands(*w);
    for (std::size_t i = 0; i < commands().size(); ++i)
        EXPECT_EQ(cleared[i], atStart[i]) << commands()[i].name;

    // the next record offers its commands again
    w->ListBox1->setListIndex(0);
    EXPECT_TRUE(w->DownloadBTN1->Visible() && w->DownloadBTN1->Enabled());
    EXPECT_TRUE(w->ShowWebsiteBTN1->Visible() && w->ShowWebsiteBTN1->Enabled());
    EXPECT_TRUE(w->ShowCaptureBTN1->Visible() && w->ShowCaptureBTN1->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Favourites, ClearedSheet, ::testing::ValuesIn(kNoRecordWays), NameFromWhat());
