/*
 * Tests the assistant that re-installs the catalogue, opened from the File menu. Each test points
 * the program at a local HTTP server through LUNAVELT_WEB_SERVER, writes an old two-record
 * catalogue and settings with the update check off, and then drives the assistant by pushing its
 * buttons. Its confirmation page is page 1, the download runs on page 2, and success ends on page
 * 3. Only a whole, well-formed catalogue replaces the file on disk and the main window's list.
 * Each failure case closes the assistant with one French message and leaves the old file, the list
 * and the connection light as they were.
 */
#include "setup/SetupFixture.h"
#include "support/CaseName.h"
#include "support/HttpTestServer.h"

#include "catalogue/CatalogueXml.h"
#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/System.h"
#include "setup/assistant.h"
#include "shell/Pictures.h"

#include <QDir>

#include <string>
#include <vector>

namespace {

// The routes the program asks for, under the server's base address.
const char* const kCataloguePath = "/Download/Updates/TallowmarchLunavelt/Freeware.xml";
const char* const kVersionPath = "/Download/Updates/TallowmarchLunavelt/versionbasef.txt";

// An empty date leaves the date element out and an empty name list gives no record, which the
// failure cases rely on.
std::string catalogueOf(const std::string& date, const std::vector<std::string>& names)
{
    std::string body = date.empty() ? "" : dateXml("date", date);
    for (const std::string& n : names)
        body += recordXml({n});
    return catalogueXml(body);
}

const std::vector<std::string> kOldNames = {"Alpha", "Beta"};
const std::vector<std::string> kNewNames = {"Gamma", "Delta", "Epsilon"};
const std::string kOldCatalogue = catalogueOf("V2009.06.15", kOldNames);
const std::string kNewCatalogue = catalogueOf("V2009.07.01", kNewNames);

// The maker's web server: the catalogue on one route, a newer version number on the other.
class Site {
public:
    // The version route always answers a far later version number, so a version check finds an
    // update.
    explicit Site(Route catalogue)
    {
        m_site.serve(kVersionPath, {Reply::Whole, "V2099.01.01"});
        m_site.serve(kCataloguePath, std::move(catalogue));
    }
    std::string base() const { return m_site.base(); }
    // Counts only the catalogue route's requests, not the version file's.
    int requests() const { return m_site.requests(kCataloguePath); }
    // Used after a Stalled route to let the held request finish.
    void release() { m_site.release(); }

private:
    HttpTestServer m_site;
};

template <class T> bool isLive() { return fw::Window::liveInstance(typeid(T)) != nullptr; }

class Reinstall : public SetupFixture {
protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        // The network is always reported connected, so the assistant always tries the download.
        fw::System::Network::setIsConnectedHook([] { return true; });
        // The stall timeout is reset in both SetUp and TearDown, so a case's shorter value never
        // carries into the next test.
        assistant::setStallTimeout(80);
    }
    void TearDown() override
    {
        assistant::setStallTimeout(80);
        // Clears the writeable hook that the read-only test installs.
        fw::FolderItem::setWriteableHook(nullptr);
        SetupFixture::TearDown();
    }

    // The program on the old catalogue, pointed at the site, in the given language; then the
    // assistant opened from the File menu.
    class assistant* open(const Site& site, const std::string& language)
    {
        setenv("LUNAVELT_WEB_SERVER", site.base().c_str(), 1);
        writeCatalogue(kOldCatalogue);
        writeSettings(settingsBytes("noupdate", language, ""));
        startProgram();
        EXPECT_EQ(Mainwin()->Names, kOldNames);
        fw::Application::instance()->dispatchMenu("FichierReinstallerlabase");
        return assistant();
    }

    std::string catalogueOnDisk() const { return readFile(resourcesPath() + "/Base/Freeware.xml"); }
};

// One server reply and whether it must replace the catalogue. The stall case sets its timeout to 1
// so that it ends quickly.
struct Case {
    const char* what;
    Route catalogue;
    bool succeeds;
    int stallTimeout = 80;
};

// Two replies succeed, with and without a Content-Length. Every other case fails: an error status,
// a body cut short, a stall, an HTML page, a catalogue without a date, and one without a record.
const Case kCases[] = {
    {"good catalogue", {Reply::Whole, kNewCatalogue}, true},
    {"no length announced", {.reply = Reply::Whole, .body = kNewCatalogue, .sized = false}, true},
    {"404", {Reply::Whole, kNewCatalogue, 404}, false},
    {"500", {Reply::Whole, "<html><body>Internal error</body></html>", 500}, false},
    {"body cut short", {Reply::Dropped, kNewCatalogue}, false},
    {"server stalls", {Reply::Stalled, kNewCatalogue}, false, 1},
    {"HTML page with status 200", {Reply::Whole, "<html><body><p>Maintenance</p></body></html>"}, false},
    {"catalogue without a date", {Reply::Whole, catalogueOf("", kNewNames)}, false},
    {"catalogue without a record", {Reply::Whole, catalogueOf("V2009.07.01", {})}, false},
};

class ReinstallCatalogue : public Reinstall, public ::testing::WithParamInterface<Case> { };
class ReinstallCancel : public Reinstall, public ::testing::WithParamInterface<int> { };

} // namespace

TEST_P(ReinstallCatalogue, OnlyAWholeCatalogueReplacesTheOldOne)
{
    const Case& c = GetParam();
    Site site(c.catalogue);
    assistant::setStallTimeout(c.stallTimeout);
    class assistant* a = open(site, "French");
    EXPECT_FALSE(Mainwin()->Visible());
    EXPECT_EQ(a->Title(), "Assistant");
    // The connection light before the attempt; a failure must put it back.
    const fw::PicturePtr lightBefore = Mainwin()->Canvas9->Backdrop();
    std::vector<int> bar;
    // Wraps the socket's progress handler. The assistant's own handler runs first, then the bar's
    // value is recorded, or -1 while its maximum is 0 and no total is known.
    a->TCPSocket1->ReceiveProgress = [a, &bar, inner = a->TCPSocket1->ReceiveProgress](int32_t received, int32_t total,
                                                                                       const fw::String& data) {
        inner(received, total, data);
        bar.push_back(a->ProgressBar1->Maximum() == 0 ? -1 : a->ProgressBar1->Value());
    };

    // PushButton1 moves on to the confirmation page and PushButton3 starts the download on page 2.
    a->PushButton1->Push();
    a->PushButton3->Push();
    EXPECT_EQ(a->PagePanel1->Value(), 2);
    // Both buttons are off while the download runs.
    EXPECT_FALSE(a->PushButton5->Enabled());
    EXPECT_FALSE(a->PushButton6->Enabled());

    if (c.succeeds) {
        ASSERT_TRUE(pumpUntil([&] { return a->PagePanel1->Value() == 3; }, 10000));
        EXPECT_TRUE(pumpUntil([&] { return Mainwin()->Names == kNewNames; }));
        EXPECT_EQ(Mainwin()->ListBox1->ListCount(), 3) << "reloaded while hidden";
        EXPECT_EQ(Mainwin()->Canvas9->Backdrop(), connexionbaseOuiMask());
        EXPECT_EQ(catalogueOnDisk(), kNewCatalogue);
        EXPECT_FALSE(Mainwin()->Visible());
        EXPECT_TRUE(m_messages.empty());
        // The finishing button brings the main window back.
        a->PushButton7->Push();
        EXPECT_TRUE(Mainwin()->Visible());
        // A sized reply ends the bar at 100. Without a length the first recorded value is -1.
        if (!c.catalogue.sized)
            EXPECT_TRUE(!bar.empty() && bar.front() == -1) << "no length, no percentage";
        else
            EXPECT_TRUE(!bar.empty() && bar.back() == 100);
    } else {
        // The assistant closes itself on failure; the wait stops once no instance is live.
        ASSERT_TRUE(pumpUntil([&] { return !isLive<class assistant>(); }, 10000));
        EXPECT_EQ(m_messages, std::vector<std::string>{"Une erreure c'est produite !"});
        EXPECT_TRUE(Mainwin()->Visible());
        EXPECT_EQ(catalogueOnDisk(), kOldCatalogue) << "byte for byte";
        EXPECT_EQ(Mainwin()->Names, kOldNames);
        EXPECT_EQ(Mainwin()->Canvas9->Backdrop(), lightBefore) << "the light goes back";
        EXPECT_FALSE(Mainwin()->catalogueUpdateRunning());
    }
    // The Base folder must end holding only the catalogue, whether the attempt succeeded or
    // failed.
    EXPECT_EQ(baseFolder(), std::vector<std::string>{"Freeware.xml"}) << "no temporary file left";
    // Exactly one request: a failure is not retried.
    EXPECT_EQ(site.requests(), 1);
}

INSTANTIATE_TEST_SUITE_P(Reinstall, ReinstallCatalogue, ::testing::ValuesIn(kCases), NameFromWhat());

TEST_F(Reinstall, SpeaksTheInterfaceLanguage)
{
    Site site({Reply::Whole, "gone", 404});
    // The lower-case language still selects the English texts.
    class assistant* a = open(site, "english");
    EXPECT_EQ(a->Title(), "Setup");
    EXPECT_EQ(a->StaticText1->Text(), "Welcome on the data base reinstallation assistant.");
    EXPECT_EQ(a->PushButton2->Caption(), "Cancel");
    EXPECT_EQ(a->ST_Install_Etat->Text(), "Reinstallation of the base...");
    a->PushButton1->Push();
    a->PushButton3->Push();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 10000));
    // the failure box has one text, in French, whatever the language
    EXPECT_EQ(m_messages, std::vector<std::string>{"Une erreure c'est produite !"});
}

TEST_P(ReinstallCancel, CancelLeavesEverythingAsItWas)
{
    const int page = GetParam();
    Site site({Reply::Whole, kNewCatalogue});
    class assistant* a = open(site, "French");
    // Cancelling uses PushButton2 on the first page and PushButton4 on the second.
    if (page == 1)
        a->PushButton1->Push();
    (page == 0 ? a->PushButton2 : a->PushButton4)->Push();
    EXPECT_TRUE(Mainwin()->Visible());
    pumpFor(50); // a fetch would reach the site meanwhile
    EXPECT_EQ(site.requests(), 0);
    EXPECT_EQ(catalogueOnDisk(), kOldCatalogue);
    EXPECT_EQ(Mainwin()->Names, kOldNames);
}

INSTANTIATE_TEST_SUITE_P(Reinstall, ReinstallCancel, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "on_the_first_page" : "on_the_second_page");
                         });

// A server that keeps the download alive a byte at a time: the progress page's buttons never
// act, the transfer's rate floor ends it, the failure is told and the old catalogue stays.
TEST_F(Reinstall, ACrawlingDownloadEndsWithoutTheUser)
{
    MainwinState::CatalogueDownloadLimits& limits = MainwinState::catalogueDownloadLimits();
    // With at least 1000 bytes required over each second, the trickle falls below the floor.
    limits.rateBytes = 1000; // ten bytes a second is no download
    limits.rateSeconds = 1;
    Site site({Reply::Trickle, kNewCatalogue});
    class assistant* a = open(site, "French");
    a->PushButton1->Push();
    a->PushButton3->Push();
    ASSERT_EQ(a->PagePanel1->Value(), 2);
    // Waits until the transfer is running and has received bytes.
    ASSERT_TRUE(pumpUntil([&] { return Mainwin()->catalogueUpdateRunning() && a->TCPSocket1->BytesReceived64() > 0; }));
    // Pushing and triggering the disabled buttons must neither close the assistant nor drop the
    // connection.
    for (fw::PushButton* b : {a->PushButton5.get(), a->PushButton6.get()}) {
        b->Push();
        b->Action();
    }
    EXPECT_TRUE(isLive<class assistant>());
    EXPECT_TRUE(a->TCPSocket1->IsConnected());
    EXPECT_FALSE(Mainwin()->Visible());

    ASSERT_TRUE(pumpUntil([&] { return !isLive<class assistant>(); }, 10000));
    EXPECT_EQ(m_messages, std::vector<std::string>{"Une erreure c'est produite !"});
    EXPECT_TRUE(Mainwin()->Visible());
    EXPECT_FALSE(Mainwin()->catalogueUpdateRunning()) << "a new re-installation may start";
    EXPECT_EQ(catalogueOnDisk(), kOldCatalogue);
    EXPECT_EQ(Mainwin()->Names, kOldNames);
    EXPECT_EQ(baseFolder(), std::vector<std::string>{"Freeware.xml"});
}

TEST_F(Reinstall, SecondOpeningBringsTheSameAssistantForward)
{
    Site site({Reply::Whole, kNewCatalogue});
    class assistant* a = open(site, "French");
    a->PushButton1->Push();
    fw::Application::instance()->dispatchMenu("FichierReinstallerlabase");
    EXPECT_EQ(assistant(), a);
    EXPECT_EQ(a->PagePanel1->Value(), 1);
}

// One writer at a time for the one catalogue file, whichever starts first.
TEST_F(Reinstall, NeverWhileTheMainWindowsOwnUpdateWrites)
{
    Site site({Reply::Stalled, kNewCatalogue});
    // The main window's own update is started from the menu first; its stalled catalogue request
    // keeps it running.
    setenv("LUNAVELT_WEB_SERVER", site.base().c_str(), 1);
    writeCatalogue(kOldCatalogue);
    writeSettings(settingsBytes("noupdate", "French", ""));
    startProgram();
    fw::Application::instance()->dispatchMenu("RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées");
    // the check goes on from the version file's answer
    ASSERT_TRUE(pumpUntil([&] { return Mainwin()->catalogueUpdateRunning() && !m_messages.empty(); }));
    m_messages.clear();

    fw::Application::instance()->dispatchMenu("FichierReinstallerlabase");
    class assistant* a = assistant();
    a->PushButton1->Push();
    a->PushButton3->Push();
    // The re-installation is refused with one message saying a download is in progress.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("en cours de téléchargement"), std::string::npos);
    EXPECT_EQ(a->PagePanel1->Value(), 1) << "the assistant waits on its confirmation page";
    // That one request is the main window's update.
    EXPECT_TRUE(pumpUntil([&] { return site.requests() == 1; }));
    site.release();
    ASSERT_TRUE(pumpUntil([&] { return !Mainwin()->catalogueUpdateRunning(); }, 10000));

    // and the other way round: the main window's update waits for the re-installation
    Site slow({Reply::Stalled, kNewCatalogue});
    setenv("LUNAVELT_WEB_SERVER", slow.base().c_str(), 1);
    m_messages.clear();
    // Starting again from page 1 succeeds once the main window's update is over.
    a->PushButton3->Push();
    ASSERT_EQ(a->PagePanel1->Value(), 2);
    EXPECT_TRUE(Mainwin()->catalogueUpdateRunning());
    // The menu's check, asked for while the re-installation runs, must not send its own request.
    fw::Application::instance()->dispatchMenu("RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées");
    EXPECT_TRUE(pumpUntil([&] { return slow.requests() == 1; }));
    pumpFor(50); // the menu's check would reach the site meanwhile
    EXPECT_EQ(slow.requests(), 1) << "only the re-installation's request";
    slow.release();
    ASSERT_TRUE(pumpUntil([&] { return a->PagePanel1->Value() == 3; }, 10000));
}

// Installed where the user may not write: the re-installation lands in the user's data folder,
// which the main window reads from then on.
TEST_F(Reinstall, ReadOnlyBundleKeepsTheCatalogueInTheUserDataFolder)
{
    const std::string base = resourcesPath() + "/Base";
    // Every path but the bundle's Base folder reports as writeable.
    fw::FolderItem::setWriteableHook([base](const fw::String& path) { return path != base; });
    Site site({Reply::Whole, kNewCatalogue});
    class assistant* a = open(site, "French");
    a->PushButton1->Push();
    a->PushButton3->Push();
    ASSERT_TRUE(pumpUntil([&] { return a->PagePanel1->Value() == 3; }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return Mainwin()->Names == kNewNames; }));
    EXPECT_EQ(catalogueOnDisk(), kOldCatalogue) << "the bundle is left alone";
    // The new catalogue lands in the user data folder under the test's home.
    EXPECT_EQ(readFile(m_root.path().toStdString() + "/home/.local/share/Lunavelt/Freeware.xml"), kNewCatalogue);
    EXPECT_TRUE(m_messages.empty());
}
