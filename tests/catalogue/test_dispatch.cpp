/*
 * Tests that the main window sends each command to the right place: toolbar items by name, menu
 * entries, the record buttons and the close command. The Commands fixture starts the program with
 * French settings and a two-record catalogue. It records every address handed to the browser
 * instead of opening it, and answers both print dialogs with "cancel". Its hooks are cleared in
 * TearDown before the base fixture tears down. Each test drives the window through clickToolbar or
 * the menu dispatcher, then checks which windows are live, what the favourites list holds and
 * which addresses went out.
 */
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueXml.h"
#include "catalogue/Mainwin.h"
#include "catalogue/ShowScreen.h"
#include "catalogue/loadprint.h"
#include "catalogue/printwind.h"
#include "downloads/CheckForUpdate.h"
#include "framework/Application.h"
#include "framework/Printing.h"
#include "framework/SelectFolderDialog.h"
#include "framework/System.h"

#include <string>
#include <vector>

namespace {

// Settings for a French interface with the launch check set to "noupdate"; the menu names
// dispatched below are the French ones.
const std::string kFrench = bytesOf({.launchCheck = "noupdate", .language = "French"});

// Asks the framework by typeid, so checking for a window never goes through that window's
// accessor.
template <class T> bool isLive() { return fw::Window::liveInstance(typeid(T)) != nullptr; }

class Commands : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // Returning true makes the window treat the address as opened, while m_opened keeps the
        // call order for the exact comparison later.
        fw::setShowURLHook([this](const fw::String& url) {
            m_opened.push_back(url);
            return true;
        });
        // printing waits in its dialogs: answer them with "cancel"
        fw::setPageSetupDialogHook([](fw::PrinterSetup&) { return false; });
        fw::setPrinterDialogHook([](fw::PrinterSetup&) { return false; });
        // Settings and catalogue must be on disk before startProgram, which reads them; Beta alone
        // gets the category "Gestion".
        writeSettings(kFrench);
        RecordXml beta("Beta");
        beta.cat = "Gestion";
        writeCatalogue(catalogueXml(recordXml(RecordXml("Alpha")) + recordXml(beta)));
        startProgram();
        stopStartupChecks();
    }
    void TearDown() override
    {
        fw::setPageSetupDialogHook(nullptr);
        fw::setPrinterDialogHook(nullptr);
        ProgramFixture::TearDown();
    }

    // The ASSERT leaves only this helper, so callers still run after a missing item; processEvents
    // lets queued work finish before their checks.
    void clickToolbar(const char* name)
    {
        class Mainwin* w = Mainwin();
        fw::ToolItem* item = w->Toolbar11->Child(name);
        ASSERT_NE(item, nullptr) << name;
        w->Toolbar11->click(item);
        processEvents();
    }

    std::vector<std::string> m_opened;
};

} // namespace

TEST_F(Commands, TheToolbarDispatchesByNameAndIgnoresTheOtherItems)
{
    class Mainwin* w = Mainwin();
    // Items this toolbar lacks are skipped; each one present must open nothing, show no message
    // and add no favourite.
    for (const char* ignored : {"ToolItem1", "ToolItem4", "ToolItem5", "ToolItem8", "ToolItem9"}) {
        if (!w->Toolbar11->Child(ignored))
            continue;
        clickToolbar(ignored);
        EXPECT_FALSE(isLive<class printwind>()) << ignored;
        EXPECT_FALSE(isLive<class CheckForUpdate>()) << ignored;
        EXPECT_TRUE(m_messages.empty()) << ignored;
        EXPECT_EQ(w->ListBoxFav->ListCount(), 0) << ignored;
    }
    // A null item must be tolerated without dispatching anything.
    w->Toolbar11_Action(nullptr); // nothing to dispatch on

    // Row 1 of the catalogue is Beta, so ToolItem3 adds exactly "Beta".
    w->ListBox1->setListIndex(1);
    clickToolbar("ToolItem3");
    ASSERT_EQ(w->ListBoxFav->ListCount(), 1);
    EXPECT_EQ(w->ListBoxFav->List(0), "Beta");

    // no downloads folder chosen: the burn asks for one first (cancelled here)
    int asked = 0;
    // An empty FolderItem stands for a cancelled choice, so the burn stops after asking once and
    // shows no message.
    fw::setSelectFolderHook([&asked](fw::SelectFolderDialog&, fw::Window*) {
        ++asked;
        return fw::FolderItem();
    });
    clickToolbar("ToolItem6");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_messages.empty());

    clickToolbar("ToolItem2");
    EXPECT_TRUE(isLive<class CheckForUpdate>());
}

TEST_F(Commands, PrintFromTheToolbarAndFromTheMenuBehaveAlike)
{
    // The second round can only be told apart because the first one waits for printwind to go away
    // after loadprint closes.
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "menu" : "toolbar");
        if (fromMenu)
            fw::Application::instance()->dispatchMenu("FichierImprimer");
        else
            clickToolbar("ToolItem7");
        ASSERT_TRUE(pumpUntil([] { return isLive<class printwind>() && isLive<class loadprint>(); }));
        EXPECT_FALSE(printwind()->Visible()) << "the page window stays out of sight";
        EXPECT_TRUE(loadprint()->Visible());
        loadprint()->Close();
        EXPECT_TRUE(pumpUntil([] { return !isLive<class printwind>(); }));
    }
}

TEST_F(Commands, TheTwoUpdateCommandsOpenOneWindow)
{
    clickToolbar("ToolItem2");
    class CheckForUpdate* first = CheckForUpdate();
    // Dispatched while the update window from ToolItem2 is open, so the same instance must be
    // reused.
    fw::Application::instance()->dispatchMenu("RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt");
    processEvents();
    EXPECT_EQ(CheckForUpdate(), first);
}

TEST_F(Commands, RecordButtonsOpenTheirAddressesAndReuseTheViewer)
{
    class Mainwin* w = Mainwin();
    w->WebLinkText = "http://alpha.example/";
    w->ShowWebsiteBTN1->Press();
    // This file address is absent from the expected list; Canvas11 and Canvas18 add their own
    // fixed web addresses.
    w->WebLinkText = "file:///etc/passwd";
    w->ShowWebsiteBTN2->Press();
    w->Canvas11_MouseDown(1, 1);
    w->Canvas18_MouseDown(1, 1);
    // the browser only ever gets web addresses
    EXPECT_EQ(m_opened,
              (std::vector<std::string>{"http://alpha.example/", "http://www.pimtessaro.example",
                                        "http://www.freewarecorner.example"}));

    w->ScreenText = "http://127.0.0.1:9/alpha.png";
    w->ShowCaptureBTN1->Press();
    ASSERT_TRUE(pumpUntil([] { return isLive<class ShowScreen>(); }));
    class ShowScreen* viewer = ShowScreen();
    EXPECT_EQ(viewer->HTMLViewer1->URL(), "http://127.0.0.1:9/alpha.png");
    w->ScreenText = "http://127.0.0.1:9/beta.png";
    w->ShowCaptureBTN2->Press();
    // The viewer's URL is polled because it changes only after events run; the same pointer proves
    // no second viewer opened.
    EXPECT_TRUE(pumpUntil([viewer] { return viewer->HTMLViewer1->URL() == "http://127.0.0.1:9/beta.png"; }));
    EXPECT_EQ(ShowScreen(), viewer) << "the open viewer is reused";
}

TEST_F(Commands, CloseFromTheMenuSavesTheFavouritesAndQuits)
{
    class Mainwin* w = Mainwin();
    w->ListBox1->setListIndex(0);
    clickToolbar("ToolItem3");
    // Row 0 is Alpha, so the saved favourites file must read "Alpha" followed by one newline.
    fw::Application::instance()->dispatchMenu("FenêtreFermer");
    ASSERT_TRUE(pumpUntil([this] { return !m_quits.empty(); }));
    processEvents();
    EXPECT_EQ(m_quits.size(), 1u);
    EXPECT_EQ(readFile(prefsPath("TallowmarchLunaveltFavoris")), "Alpha\n");
}
