/*
 * Tests the program's catalogue update from start to finish against a local HTTP server. Each test
 * builds an UpdateSite that serves a version text and a catalogue at two fixed paths. It starts
 * the program on the old catalogue through start(), then triggers a check from the menu, the
 * launch timer or a direct call, and pumps events until settle() finds no check or download
 * running. It then compares the messages, the light picture, the file on disk, the list model, the
 * recorded progress-bar states and the request counts with what the case expects. Case tables feed
 * the parameterized suites, and the standalone tests cover timing, stalls, the size bound,
 * read-only installs and progress arithmetic.
 */
#include "support/CaseName.h"
#include "support/EventPump.h"
#include "support/HttpTestServer.h"
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueXml.h"
#include "catalogue/Mainwin.h"
#include "downloads/CheckForUpdateStartup.h"
#include "framework/Application.h"
#include "framework/MessageDialog.h"
#include "framework/System.h"
#include "framework/Timer.h"
#include "shell/Pictures.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The two paths UpdateSite serves, first the version text and then the catalogue; the tests count
// requests on each path separately.
const char* const kVersionPath = "/Download/Updates/TallowmarchLunavelt/versionbasef.txt";
const char* const kCataloguePath = "/Download/Updates/TallowmarchLunavelt/Freeware.xml";
// The menu item's name in the form dispatchMenu takes it; each menu-driven test triggers the
// catalogue check through it.
const char* const kMenuItem = "RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées";

// The messages are compared as whole strings, so any change to the program's wording must be
// copied here.
const std::string kConnection =
    "Tallowmarch Lunavelt a détecté une erreur lors de la connexion au service Update Tallowmarch. "
    "Veuillez vérifier vos configurations et essayez encore.";
const std::string kDownloading = "Une mise à jour de la base de données est en cours de téléchargement.";
const std::string kLatest = "Vous avez la toute dernière mise à jour de la base de données.";
const std::string kFailed =
    "Le téléchargement de la mise à jour de la base de données a échoué. La base de données actuelle est conservée.";

// opaque texts whose text order is their order in time
const std::string kOldDate = "V2009.06.15";
// Sorts after kOldDate at the month digits, 07 against 06, so the check treats the remote
// catalogue as newer.
const std::string kNewDate = "V2009.07.01";
const std::vector<std::string> kOldNames = {"Alpha", "Beta"};
const std::vector<std::string> kNewNames = {"Gamma", "Delta", "Epsilon"};

std::string catalogueOf(const std::string& date, const std::vector<std::string>& names)
{
    // An empty date leaves out the date element, which yields kUndatedCatalogue further down.
    std::string body = date.empty() ? "" : dateXml("date", date);
    for (const std::string& n : names)
        body += recordXml({n});
    return catalogueXml(body);
}

// The old catalogue is written at every start; the new one is what a successful download must
// leave on disk.
const std::string kOldCatalogue = catalogueOf(kOldDate, kOldNames);
const std::string kNewCatalogue = catalogueOf(kNewDate, kNewNames);
const std::string kUndatedCatalogue = catalogueOf("", kNewNames);
// well-formed XML, 200, but no catalogue
const std::string kMaintenancePage = "<html><body><p>Maintenance</p></body></html>";
// Well-formed, but its dict holds neither a date nor records; the "an empty list" case expects a
// failure on it.
const std::string kEmptyList = "<plist><dict/></plist>";
// A comment comes before the dict inside the top element, and the case that serves this expects
// the download to fail.
const std::string kCommentFirst =
    "<plist><!-- c --><dict>" + dateXml("date", kNewDate) + recordXml({"Gamma"}) + "</dict></plist>";
// A date with no records, which the cases also expect the program to refuse.
const std::string kDateOnly = catalogueOf(kNewDate, {});
// blanks are a text: a catalogue that holds one is still a catalogue
const std::string kBlankRemark = [] {
    std::string c = kNewCatalogue;
    // 23 is the length of the searched text (8 + 6 + 9 characters), so only that element is
    // replaced, by one that holds a single space.
    c.replace(c.find("<string>Aucune</string>"), 23, "<string> </string>");
    return c;
}();

// The maker's web server on 127.0.0.1.
class UpdateSite {
public:
    // Both routes are handed over when the site is built; the version route is served on its own
    // path and the catalogue route on the other.
    UpdateSite(Route version, Route catalogue)
    {
        m_site.serve(kVersionPath, std::move(version));
        m_site.serve(kCataloguePath, std::move(catalogue));
    }

    std::string base() const { return m_site.base(); }
    // The request counts let cases show that a query or download never happened, or happened only
    // once.
    int versionRequests() const { return m_site.requests(kVersionPath); }
    int catalogueRequests() const { return m_site.requests(kCataloguePath); }
    // Called by the tests whose routes hold a reply back, to let the waiting reply finish.
    void release() { m_site.release(); }

private:
    HttpTestServer m_site;
};

// Untouched maps to nullptr in expected(), because the tests clear the backdrop before each check.
enum class Light { Untouched, Current, Failed };

// The bar as the last progress event left it.
enum class Bar { NoProgress, Full, Partial, Indeterminate };

// One snapshot of the bar, taken after the program's own progress handler has run.
struct BarState {
    int maximum;
    int value;
    // True only when both the progress bar and StaticText14 were visible; MenuCheck requires it
    // for every snapshot.
    bool shown;
};

// Fixture shared by every suite here: it starts the program, records progress and gives settle()
// and the light helpers.
class CatalogueUpdate : public ProgramFixture {
protected:
    // The recorders are cleared and the network is reported up; tests that need it down install
    // their own hook after SetUp.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        m_messages.clear();
        m_bars.clear();
        // Every test starts with the network reported up, and a case replaces this hook to
        // simulate being offline.
        fw::System::Network::setIsConnectedHook([] { return true; });
    }

    // The program on the old catalogue, pointed at the site, with the launch check off
    // unless asked for.
    void start(const UpdateSite& site, bool checkAtLaunch = false, const char* language = "French")
    {
        // Overwrites any earlier value so the program sends its update queries to this test's
        // local server.
        setenv("LUNAVELT_WEB_SERVER", site.base().c_str(), 1);
        writeCatalogue(kOldCatalogue);
        // The launch check is "noupdate" unless checkAtLaunch is set, so no check runs before the
        // test triggers one.
        writeSettings({.launchCheck = checkAtLaunch ? "update" : "noupdate", .language = language});
        startProgram();
        // the program's own check asks the same site for a file it lacks: its window would come
        // to the front and take the main window's menu
        if (fw::Window* programCheck = fw::Window::liveInstance(typeid(class CheckForUpdateStartup)))
            programCheck->Close();
        // Confirms the program really loaded the old catalogue before any check is triggered.
        ASSERT_EQ(Mainwin()->Names, kOldNames);
        recordProgress();
    }

    // Chains a recorder onto the socket's existing progress handler so the program keeps its own
    // behaviour.
    void recordProgress()
    {
        class Mainwin* w = Mainwin();
        // The current handler is captured by value, so the wrapper still calls it after the member
        // is replaced.
        auto inner = w->TCPSocket1->ReceiveProgress;
        w->TCPSocket1->ReceiveProgress = [this, w, inner](int32_t received, int32_t total, const fw::String& data) {
            // Runs first, so the snapshot below sees the bar as the program has just set it.
            inner(received, total, data);
            m_bars.push_back({w->ProgressBar1->Maximum(), w->ProgressBar1->Value(),
                              w->ProgressBar1->Visible() && w->StaticText14->Visible()});
            // Restarted on each progress event, so StalledDownloadFailsOnTime can measure the time
            // since the last byte.
            m_sinceProgress.start();
        };
    }

    // Until no check nor download runs nor waits for its reload, and the messages have come.
    bool settle(size_t messages)
    {
        // Waits until enough messages have arrived and neither a check nor a download is running;
        // 15000 is the limit passed to pumpUntil.
        if (!pumpUntil(
                [&] {
                    return m_messages.size() >= messages && !Mainwin()->catalogueCheckRunning() &&
                        !Mainwin()->catalogueUpdateRunning();
                },
                15000))
            return false;
        pumpFor(150); // nothing more may follow
        return true;
    }

    // The picture now behind Canvas9, compared by pointer with the expected picture.
    fw::Picture* light() const { return Mainwin()->Canvas9->Backdrop().get(); }
    // The failure has a light of its own: neither current nor downloading.
    fw::Picture* expected(Light l) const
    {
        switch (l) {
        case Light::Current:
            // Current is the shared Oui mask, so the comparison checks for that exact picture
            // object.
            return connexionbaseOuiMask().get();
        case Light::Failed: {
            // The failure picture is found by elimination: whatever is shown, provided it is
            // neither known mask.
            fw::Picture* now = light();
            const bool own = now && now != connexionbaseOuiMask().get() && now != connexionbaseNonMask().get();
            // When the light is null or one of the two masks, a pointer value that no picture has
            // is returned, so the caller's EXPECT_EQ fails.
            return own ? now : reinterpret_cast<fw::Picture*>(1);
        }
        case Light::Untouched:
            break;
        }
        return nullptr;
    }

    // Reads the catalogue file inside the bundle, which a successful update replaces and a failed
    // one leaves byte for byte.
    std::string catalogueOnDisk() const { return readFile(resourcesPath() + "/Base/Freeware.xml"); }

    // Filled by the wrapper from recordProgress; each case then checks the last entry and the
    // visibility of every entry.
    std::vector<BarState> m_bars;
    QElapsedTimer m_sinceProgress;
};

// One menu-check scenario: what the site replies and everything the window, the disk and the site
// must show afterwards.
struct Case {
    const char* what;
    Route version;
    Route catalogue;
    // Passed to setUpdateTimeout; it is 1 for the stalled replies so they fail within the time
    // limits MenuCheck checks, and 80 otherwise.
    int timeout;
    std::vector<std::string> messages;
    Light light;
    const std::string* onDisk; // the catalogue file afterwards
    const std::vector<std::string>* names; // the list model after the reload
    std::string date;
    // The number of catalogue requests expected; 0 means the check must decide without
    // downloading.
    int catalogueRequests;
    // The kind of progress the last event must leave, or NoProgress when no event may arrive at
    // all.
    Bar bar;
    // False makes the connection hook report no network, so no request reaches the site.
    bool network = true;
};

// Used where the catalogue must not be fetched; catalogueRequests of 0 checks that it never is.
const Route kNoCatalogue{Reply::NotFound, "never asked for"};

// A function-local static, so the table is built after the catalogue strings it points to.
const std::vector<Case>& menuCases()
{
    // Each entry gives the messages, light, file, list, date, request count and bar expected for
    // one scenario.
    static const std::vector<Case> cases = {
        {.what = "newer",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Whole, kNewCatalogue},
         .timeout = 80,
         .messages = {kDownloading},
         .light = Light::Current,
         .onDisk = &kNewCatalogue,
         .names = &kNewNames,
         .date = kNewDate,
         .catalogueRequests = 1,
         .bar = Bar::Full},
        {.what = "same",
         .version = {Reply::Whole, kOldDate},
         .catalogue = kNoCatalogue,
         .timeout = 80,
         .messages = {kLatest},
         .light = Light::Current,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 0,
         .bar = Bar::NoProgress},
        {.what = "same but for case",
         .version = {Reply::Whole, "v2009.06.15"},
         .catalogue = kNoCatalogue,
         .timeout = 80,
         .messages = {kLatest},
         .light = Light::Current,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 0,
         .bar = Bar::NoProgress},
        {.what = "older",
         .version = {Reply::Whole, "V2009.05.30"},
         .catalogue = kNoCatalogue,
         .timeout = 80,
         .messages = {kLatest},
         .light = Light::Current,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 0,
         .bar = Bar::NoProgress},
        {.what = "same date and a line end sorts after",
         .version = {Reply::Whole, kOldDate + "\n"},
         .catalogue = {Reply::Whole, kNewCatalogue},
         .timeout = 80,
         .messages = {kDownloading},
         .light = Light::Current,
         .onDisk = &kNewCatalogue,
         .names = &kNewNames,
         .date = kNewDate,
         .catalogueRequests = 1,
         .bar = Bar::Full},
        // a catalogue the next check cannot date would be downloaded at every check
        {.what = "remote catalogue without a date",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Whole, kUndatedCatalogue},
         .timeout = 80,
         .messages = {kDownloading, kFailed},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 1,
         .bar = Bar::Full},
        {.what = "remote catalogue with a blank text",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Whole, kBlankRemark},
         .timeout = 80,
         .messages = {kDownloading},
         .light = Light::Current,
         .onDisk = &kBlankRemark,
         .names = &kNewNames,
         .date = kNewDate,
         .catalogueRequests = 1,
         .bar = Bar::Full},
        {.what = "network down",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Whole, kNewCatalogue},
         .timeout = 80,
         .messages = {kConnection},
         .light = Light::Untouched,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 0,
         .bar = Bar::NoProgress,
         .network = false},
        // a failed query is never "you have the latest", nor a download
        {.what = "version file 404",
         .version = {Reply::NotFound, "V2099.12.31 page not found"},
         .catalogue = {Reply::Whole, kNewCatalogue},
         .timeout = 80,
         .messages = {kConnection},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 0,
         .bar = Bar::NoProgress},
        {.what = "version file dropped mid-body",
         .version = {Reply::Dropped, "V2099.12.31"},
         .catalogue = {Reply::Whole, kNewCatalogue},
         .timeout = 80,
         .messages = {kConnection},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 0,
         .bar = Bar::NoProgress},
        {.what = "version file stalls",
         .version = {Reply::Stalled, "V2099.12.31"},
         .catalogue = {Reply::Whole, kNewCatalogue},
         .timeout = 1,
         .messages = {kConnection},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 0,
         .bar = Bar::NoProgress},
        // the download: only a whole 2xx catalogue replaces the file
        {.what = "catalogue 404",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::NotFound, kNewCatalogue},
         .timeout = 80,
         .messages = {kDownloading, kFailed},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 1,
         .bar = Bar::Full},
        {.what = "catalogue dropped mid-body",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Dropped, kNewCatalogue},
         .timeout = 80,
         .messages = {kDownloading, kFailed},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 1,
         .bar = Bar::Partial},
        {.what = "catalogue stalls",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Stalled, kNewCatalogue},
         .timeout = 1,
         .messages = {kDownloading, kFailed},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 1,
         .bar = Bar::Partial},
        {.what = "catalogue without a length",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {.reply = Reply::Whole, .body = kNewCatalogue, .sized = false},
         .timeout = 80,
         .messages = {kDownloading},
         .light = Light::Current,
         .onDisk = &kNewCatalogue,
         .names = &kNewNames,
         .date = kNewDate,
         .catalogueRequests = 1,
         .bar = Bar::Indeterminate},
        {.what = "not a catalogue",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Whole, kMaintenancePage},
         .timeout = 80,
         .messages = {kDownloading, kFailed},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 1,
         .bar = Bar::Full},
        {.what = "an empty list",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Whole, kEmptyList},
         .timeout = 80,
         .messages = {kDownloading, kFailed},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 1,
         .bar = Bar::Full},
        {.what = "top element begins with a comment",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Whole, kCommentFirst},
         .timeout = 80,
         .messages = {kDownloading, kFailed},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 1,
         .bar = Bar::Full},
        {.what = "a date without records",
         .version = {Reply::Whole, kNewDate},
         .catalogue = {Reply::Whole, kDateOnly},
         .timeout = 80,
         .messages = {kDownloading, kFailed},
         .light = Light::Failed,
         .onDisk = &kOldCatalogue,
         .names = &kOldNames,
         .date = kOldDate,
         .catalogueRequests = 1,
         .bar = Bar::Full},
    };
    // The table holds pointers to kOldCatalogue, kNewNames and similar constants, so those must
    // outlive every test, as namespace-scope constants do.
    return cases;
}

// Joins the fixture to the Case parameter for MenuCheck.
class CatalogueUpdateMenu : public CatalogueUpdate, public ::testing::WithParamInterface<Case> { };

} // namespace

// Runs one Case: serve it, start on the old catalogue, trigger the menu check, then check every
// expected effect.
TEST_P(CatalogueUpdateMenu, MenuCheck)
{
    const Case& c = GetParam();
    UpdateSite site(c.version, c.catalogue);
    const bool network = c.network;
    // Installed before start so that the program's start-up also sees the case's network state.
    fw::System::Network::setIsConnectedHook([network] { return network; });
    start(site);
    class Mainwin* w = Mainwin();
    // Set after start, because the program only exists once start has run.
    w->setUpdateTimeout(c.timeout);
    w->Canvas9->setBackdrop(nullptr); // shows whether the check touched the light
    // Clears whatever start-up produced so that only this check's messages and bars are compared.
    m_messages.clear();
    m_bars.clear();

    QElapsedTimer query;
    query.start();
    fw::Application::instance()->dispatchMenu(kMenuItem);
    // the menu hands the wait to the event loop rather than holding the window through it
    const bool waitingAfterMenu = w->catalogueCheckRunning();
    // Waits for the check itself to answer; a download may still be running after this.
    ASSERT_TRUE(
        pumpUntil([&] { return m_messages.size() >= c.messages.size() && !w->catalogueCheckRunning(); }, 15000));
    // Time from the menu to the answer, which the stalled-version case bounds below.
    const qint64 answerMs = query.elapsed();
    // Then waits for any download and reload to finish as well.
    ASSERT_TRUE(settle(c.messages.size()));

    EXPECT_EQ(m_messages, c.messages);
    EXPECT_EQ(light(), expected(c.light));
    EXPECT_TRUE(catalogueOnDisk() == *c.onDisk);
    // Only the catalogue may stay in the base folder, after both success and failure.
    EXPECT_EQ(baseFolder(), std::vector<std::string>{"Freeware.xml"}) << "no temporary file left";
    EXPECT_EQ(w->Names, *c.names);
    EXPECT_EQ(w->ListBox1->ListCount(), static_cast<int>(c.names->size()));
    EXPECT_EQ(w->StaticText6->Text(), c.date);
    // The count label must match the reloaded list, for example 3 after the new catalogue and 2
    // after the old one.
    EXPECT_EQ(w->freewarecount->Text(), std::to_string(c.names->size()) + " gratuiciels référencés");
    // A query is made only when the network is up, and at most one per check.
    EXPECT_EQ(site.versionRequests(), c.network ? 1 : 0);
    EXPECT_EQ(site.catalogueRequests(), c.catalogueRequests);

    // Whatever the outcome, the bar and its label are hidden again and the date label comes back.
    EXPECT_FALSE(w->ProgressBar1->Visible());
    EXPECT_FALSE(w->StaticText14->Visible());
    EXPECT_TRUE(w->StaticText6->Visible());
    switch (c.bar) {
    case Bar::NoProgress:
        EXPECT_TRUE(m_bars.empty());
        break;
    case Bar::Full:
        ASSERT_FALSE(m_bars.empty());
        // Full means the last event reported 100 of 100, which the whole catalogue reaches even
        // when it is refused afterwards.
        EXPECT_EQ(m_bars.back().maximum, 100);
        EXPECT_EQ(m_bars.back().value, 100);
        break;
    case Bar::Partial:
        ASSERT_FALSE(m_bars.empty());
        // Partial means the last event stopped strictly between 0 and 100, as happens when the
        // body is cut off or stops coming.
        EXPECT_EQ(m_bars.back().maximum, 100);
        EXPECT_GT(m_bars.back().value, 0);
        EXPECT_LT(m_bars.back().value, 100);
        break;
    case Bar::Indeterminate:
        ASSERT_FALSE(m_bars.empty());
        // A maximum of 0 is the indeterminate bar, used when the server sends no length.
        EXPECT_EQ(m_bars.back().maximum, 0);
        break;
    }
    // No snapshot may show the bar without its label, or the label without the bar.
    for (const BarState& b : m_bars)
        EXPECT_TRUE(b.shown);

    // the time-out counts from the start, not curl's averaged low speed; the window is not held meanwhile
    if (c.version.reply == Reply::Stalled) {
        EXPECT_TRUE(waitingAfterMenu);
        // With a time-out of 1 the answer must take at least 900 ms and at most 2500 ms scaled by
        // the harness.
        EXPECT_GE(answerMs, 900);
        EXPECT_LT(answerMs, 2500 * harness::waitScale());
    }
    if (c.catalogue.reply == Reply::Stalled) {
        // A stalled catalogue still sends progress first, and the menu must have left the wait to
        // the event loop.
        ASSERT_FALSE(m_bars.empty());
        EXPECT_TRUE(waitingAfterMenu);
    }
}

// Instantiates MenuCheck once per Case, naming each test with NameFromWhat.
INSTANTIATE_TEST_SUITE_P(CatalogueUpdate, CatalogueUpdateMenu, ::testing::ValuesIn(menuCases()), NameFromWhat());

// The stalled download is told within about its time-out after its last byte.
TEST_F(CatalogueUpdate, StalledDownloadFailsOnTime)
{
    // The version is current but the catalogue stalls, so the failure must come from the
    // download's idle time-out.
    UpdateSite site({Reply::Whole, kNewDate}, {Reply::Stalled, kNewCatalogue});
    start(site);
    Mainwin()->setUpdateTimeout(1);
    fw::Application::instance()->dispatchMenu(kMenuItem);
    // The two messages expected are the notice that a download runs and then the failure.
    ASSERT_TRUE(pumpUntil([&] { return m_messages.size() >= 2; }));
    ASSERT_EQ(m_messages, (std::vector<std::string>{kDownloading, kFailed}));
    ASSERT_FALSE(m_bars.empty());
    // Counted from the last progress event, the failure comes after at least 900 ms and within
    // 2500 ms scaled by the harness.
    EXPECT_GE(m_sinceProgress.elapsed(), 900);
    EXPECT_LT(m_sinceProgress.elapsed(), 2500 * harness::waitScale());
}

namespace {

// One launch-check scenario: the settings flag, the network state, the version reply and the
// results expected.
struct LaunchCase {
    const char* what;
    bool flagOn;
    bool network;
    Route version;
    std::vector<std::string> messages;
    Light light;
    const std::vector<std::string>* names;
    // 0 for the flag-off and network-down cases, where no query may be sent.
    int versionRequests;
};

// Every case except network down expects no message; those outcomes appear in the light or the
// list alone.
const LaunchCase kLaunchCases[] = {
    {.what = "newer: downloads without a word",
     .flagOn = true,
     .network = true,
     .version = {Reply::Whole, kNewDate},
     .messages = {},
     .light = Light::Current,
     .names = &kNewNames,
     .versionRequests = 1},
    {.what = "current: the light says so",
     .flagOn = true,
     .network = true,
     .version = {Reply::Whole, kOldDate},
     .messages = {},
     .light = Light::Current,
     .names = &kOldNames,
     .versionRequests = 1},
    {.what = "flag off: no check",
     .flagOn = false,
     .network = true,
     .version = {Reply::Whole, kNewDate},
     .messages = {},
     .light = Light::Untouched,
     .names = &kOldNames,
     .versionRequests = 0},
    {.what = "network down",
     .flagOn = true,
     .network = false,
     .version = {Reply::Whole, kNewDate},
     .messages = {kConnection},
     .light = Light::Untouched,
     .names = &kOldNames,
     .versionRequests = 0},
    // told by the light alone, as the launch check tells everything but a missing network
    {.what = "failed query",
     .flagOn = true,
     .network = true,
     .version = {Reply::NotFound, "V2099.12.31"},
     .messages = {},
     .light = Light::Failed,
     .names = &kOldNames,
     .versionRequests = 1},
};

class CatalogueUpdateLaunch : public CatalogueUpdate, public ::testing::WithParamInterface<LaunchCase> { };

} // namespace

// Lets the launch timer fire the check, then compares messages, light, list and query count.
TEST_P(CatalogueUpdateLaunch, LaunchCheck)
{
    const LaunchCase& c = GetParam();
    UpdateSite site(c.version, {Reply::Whole, kNewCatalogue});
    const bool network = c.network;
    fw::System::Network::setIsConnectedHook([network] { return network; });
    // the check's second after opening becomes 100 ms
    fw::Timer::setTimeScale(0.1);
    start(site, c.flagOn);
    // the program's own update check runs at launch too, with the same connection message
    if (fw::Window* programCheck = fw::Window::liveInstance(typeid(class CheckForUpdateStartup)))
        programCheck->Close();
    // Mode 1 means the timer is armed; reaching Mode 0 below means it has fired.
    ASSERT_EQ(Mainwin()->checkupdate->Mode(), 1) << "armed when the window was built";
    // Cleared before the check fires so that Untouched can be told apart from a changed light.
    Mainwin()->Canvas9->setBackdrop(nullptr); // the check fires a second after opening
    ASSERT_TRUE(pumpUntil([] { return Mainwin()->checkupdate->Mode() == 0; }));
    ASSERT_TRUE(settle(c.messages.size()));

    EXPECT_EQ(m_messages, c.messages);
    EXPECT_EQ(light(), expected(c.light));
    EXPECT_EQ(Mainwin()->Names, *c.names);
    EXPECT_EQ(site.versionRequests(), c.versionRequests);
}

// Instantiates LaunchCheck once per LaunchCase.
INSTANTIATE_TEST_SUITE_P(CatalogueUpdate, CatalogueUpdateLaunch, ::testing::ValuesIn(kLaunchCases), NameFromWhat());

// A server that accepts and never answers: the window goes on (timers, keys, menus), the same
// check is not started twice, and Quit quits at once; no answer reaches the closed window.
namespace {
// The parameter is true for the launch check and false for the menu check.
class CatalogueUpdateSilent : public CatalogueUpdate, public ::testing::WithParamInterface<bool> { };
} // namespace

TEST_P(CatalogueUpdateSilent, SilentServerLeavesTheWindowServingAndQuitQuits)
{
    const bool atLaunch = GetParam();
    // m_quits must be empty beforehand, because the test expects exactly one quit with code 0.
    m_quits.clear();
    // The version reply never comes, so the check waits until the server is released or the window
    // is closed.
    UpdateSite site({Reply::Silent, kNewDate}, {Reply::Whole, kNewCatalogue});
    fw::Timer::setTimeScale(0.1);
    start(site, atLaunch);
    // Stops the start-up checks so that the only query the site sees is the one triggered below.
    stopStartupChecks();
    class Mainwin* w = Mainwin();
    // Sixty, far longer than this test runs, so the time-out never ends the silent wait.
    w->setUpdateTimeout(60);
    // The launch variant arms the check timer again by hand, because the launch-time run was
    // stopped above.
    if (atLaunch)
        w->checkupdate->setMode(1);
    else
        fw::Application::instance()->dispatchMenu(kMenuItem);
    // A single query has reached the site, and the check is now waiting on it.
    ASSERT_TRUE(pumpUntil([&] { return site.versionRequests() == 1; }));
    EXPECT_TRUE(w->catalogueCheckRunning());

    bool fired = false;
    fw::Timer timer;
    // A separate timer with a 10 ms period shows that timers still run while the check waits.
    timer.setPeriod(10);
    timer.Action = [&] { fired = true; };
    timer.setMode(1);
    EXPECT_TRUE(pumpUntil([&] { return fired; }, 2000)) << "a timer fires while the server is silent";
    w->ListBox1->setListIndex(0);
    // Down from index 0 must move the list to 1, so the window is still handling keys.
    QTest::keyClick(w->frameWidget(), Qt::Key_Down);
    EXPECT_EQ(w->ListBox1->ListIndex(), 1) << "a key is handled";

    // neither check starts a second query meanwhile
    fw::Application::instance()->dispatchMenu(kMenuItem);
    // A direct call to the launch check's action must not send a second query either.
    w->checkupdate_Action();
    pumpFor(100);
    EXPECT_EQ(site.versionRequests(), 1);
    EXPECT_TRUE(m_messages.empty());

    // Quit must act at once, with one quit of code 0, and close the main window before the site
    // answers.
    fw::Application::instance()->dispatchMenu("FileQuit");
    EXPECT_EQ(m_quits, std::vector<int>{0}) << "at once";
    EXPECT_EQ(fw::Window::liveInstance(typeid(class Mainwin)), nullptr);
    // The site answers only after the window has closed, and that late answer must show no
    // message, start no download and write no file.
    site.release();
    pumpFor(300);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(site.catalogueRequests(), 0);
    EXPECT_TRUE(catalogueOnDisk() == kOldCatalogue);
}

// Names the two runs menu_check and launch_check.
INSTANTIATE_TEST_SUITE_P(CatalogueUpdate, CatalogueUpdateSilent, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "launch_check" : "menu_check");
                         });

// A download that the server keeps alive a byte at a time ends as too slow, or when the user
// stops it; either way the old catalogue stays and a re-installation may start again.
namespace {
// The parameter is true when the user stops the download and false when the rate floor ends it.
class CatalogueUpdateTrickle : public CatalogueUpdate, public ::testing::WithParamInterface<bool> { };
} // namespace

TEST_P(CatalogueUpdateTrickle, TricklingDownloadEndsOrIsStopped)
{
    const bool userStops = GetParam();
    UpdateSite site({Reply::Whole, kNewDate}, {Reply::Trickle, kNewCatalogue});
    // Limits shared by the program's downloads, changed here before start so the download started
    // below uses them.
    MainwinState::CatalogueDownloadLimits& limits = MainwinState::catalogueDownloadLimits();
    // Zero in the stopping case, where the test expects only the user's choice to end the
    // download.
    limits.rateBytes = userStops ? 0 : 1000; // ten bytes a second is no download
    limits.rateSeconds = 1;
    start(site);
    class Mainwin* w = Mainwin();
    // Sixty, so the idle time-out does not end the trickle and only the rate or the user can.
    w->setUpdateTimeout(60); // a byte every 100 ms is never idle
    fw::Application::instance()->dispatchMenu(kMenuItem);
    // The dialog hook is installed only once a download has reported progress, so it answers the
    // second menu check.
    ASSERT_TRUE(pumpUntil([&] { return !m_bars.empty(); }));
    if (userStops) {
        // The hook records the message and picks the alternate button, whose caption must read
        // "Arrêter le téléchargement".
        fw::setMessageDialogHook([this](fw::MessageDialog& d) -> fw::MessageDialogButton* {
            m_messages.push_back(d.Message);
            EXPECT_EQ(d.AlternateActionButton.Caption, "Arrêter le téléchargement");
            return &d.AlternateActionButton;
        });
        fw::Application::instance()->dispatchMenu(kMenuItem);
        // Checked right after the dialog returns, with no event pumping in between.
        EXPECT_FALSE(w->catalogueUpdateRunning()) << "stopped at once";
        ASSERT_TRUE(settle(2));
        // The second message is the notice that a download is running, so no failure message is
        // expected.
        EXPECT_EQ(m_messages, (std::vector<std::string>{kDownloading, kDownloading}));
    } else {
        ASSERT_TRUE(settle(2));
        EXPECT_EQ(m_messages, (std::vector<std::string>{kDownloading, kFailed}));
    }
    EXPECT_FALSE(w->catalogueUpdateRunning());
    // In both variants the light ends on the failure picture and the old catalogue stays.
    EXPECT_EQ(light(), expected(Light::Failed));
    EXPECT_FALSE(w->ProgressBar1->Visible());
    EXPECT_TRUE(catalogueOnDisk() == kOldCatalogue);
    EXPECT_EQ(w->Names, kOldNames);
    EXPECT_EQ(baseFolder(), std::vector<std::string>{"Freeware.xml"});
    // A single request in both variants: neither stopping nor the rate limit retries the download.
    EXPECT_EQ(site.catalogueRequests(), 1);
}

// Names the two runs too_slow and stopped_by_the_user.
INSTANTIATE_TEST_SUITE_P(CatalogueUpdate, CatalogueUpdateTrickle, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "stopped_by_the_user" : "too_slow");
                         });

// The failure's light is a red disc on the window, as the other lights are discs: its corners
// let through what lies under the light, in the picture and on the screen.
TEST_F(CatalogueUpdate, FailedLightShowsOnlyItsDisc)
{
    UpdateSite site({Reply::NotFound, "V2099.12.31 page not found"}, kNoCatalogue);
    start(site);
    class Mainwin* w = Mainwin();
    // The canvas widget is grabbed from its window so the capture includes whatever is drawn
    // underneath it.
    QWidget* canvas = w->Canvas9->widget();
    // the window as it is under the light, then with the light
    const auto shown = [canvas] {
        // Grabs the window area covered by the canvas, so the capture shows what is drawn on
        // screen.
        return canvas->window()->grab(QRect(canvas->mapTo(canvas->window(), QPoint()), canvas->size())).toImage();
    };
    // The capture taken before any light is shown.
    w->Canvas9->setBackdrop(nullptr);
    const QImage under = shown();
    fw::Application::instance()->dispatchMenu(kMenuItem);
    ASSERT_TRUE(settle(1));
    // The failure picture must be in place before it and the screen are compared.
    ASSERT_EQ(light(), expected(Light::Failed));
    const QImage& picture = light()->composed();
    const QImage drawn = shown();
    // The picture is 13 by 13, so its last pixel index is 12 and its centre is at 6,6.
    ASSERT_EQ(picture.size(), QSize(13, 13));
    ASSERT_EQ(drawn.size(), under.size());
    const int last = 12;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)}) {
        SCOPED_TRACE(std::to_string(corner.x()) + "," + std::to_string(corner.y()));
        // Each corner is fully transparent in the picture and on screen matches the capture taken
        // without the light.
        EXPECT_EQ(qAlpha(picture.pixel(corner)), 0);
        EXPECT_EQ(drawn.pixel(corner), under.pixel(corner));
    }
    const QColor centre = drawn.pixelColor(6, 6);
    EXPECT_EQ(qAlpha(picture.pixel(6, 6)), 255);
    // The centre is opaque and mainly red: red above 150 and green below 80.
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 80);
}

// A body past the size bound is refused with the update's failure message, before it is whole.
TEST_F(CatalogueUpdate, OversizedCatalogueIsRefused)
{
    // The default bound must exceed 87 MiB, that is 91,226,112 bytes, before the test lowers it.
    ASSERT_GT(MainwinState::catalogueDownloadLimits().maxBytes, int64_t{87} * 1024 * 1024)
        << "far above the largest catalogue";
    // One byte below the catalogue's size, so a body that is otherwise valid goes over the bound.
    MainwinState::catalogueDownloadLimits().maxBytes = static_cast<int64_t>(kNewCatalogue.size()) - 1;
    UpdateSite site({Reply::Whole, kNewDate}, {Reply::Whole, kNewCatalogue});
    start(site);
    fw::Application::instance()->dispatchMenu(kMenuItem);
    ASSERT_TRUE(settle(2));
    // The notice comes first and the failure follows, and neither the file nor the list changes.
    EXPECT_EQ(m_messages, (std::vector<std::string>{kDownloading, kFailed}));
    EXPECT_EQ(light(), expected(Light::Failed));
    EXPECT_TRUE(catalogueOnDisk() == kOldCatalogue);
    EXPECT_EQ(Mainwin()->Names, kOldNames);
    EXPECT_EQ(baseFolder(), std::vector<std::string>{"Freeware.xml"});
}

TEST_F(CatalogueUpdate, SecondCheckWhileDownloadingStartsNoSecondDownload)
{
    UpdateSite site({Reply::Whole, kNewDate}, {Reply::Stalled, kNewCatalogue});
    start(site);
    class Mainwin* w = Mainwin();
    // Twenty, so the stall lasts until release() and not until the time-out.
    w->setUpdateTimeout(20);
    fw::Application::instance()->dispatchMenu(kMenuItem);
    // A progress event shows that the download has started before the second triggers.
    ASSERT_TRUE(pumpUntil([&] { return !m_bars.empty(); }));

    fw::Application::instance()->dispatchMenu(kMenuItem);
    // A direct call to Download while the download runs.
    w->Download();
    ASSERT_TRUE(pumpUntil([&] { return m_messages.size() >= 2; }));
    pumpFor(100); // a second download would reach the site meanwhile
    // The second menu check only repeats the notice that a download runs.
    EXPECT_EQ(m_messages, (std::vector<std::string>{kDownloading, kDownloading}));
    // While the download is running the light shows the Non mask.
    EXPECT_EQ(light(), connexionbaseNonMask().get());
    EXPECT_EQ(site.catalogueRequests(), 1);
    EXPECT_EQ(site.versionRequests(), 1);
    EXPECT_TRUE(catalogueOnDisk() == kOldCatalogue);

    site.release();
    // Once released, the held reply finishes and the new catalogue is installed, with no further
    // message.
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(m_messages.size(), 2u);
    EXPECT_TRUE(catalogueOnDisk() == kNewCatalogue);
    EXPECT_EQ(w->Names, kNewNames);
    EXPECT_EQ(light(), connexionbaseOuiMask().get());
    EXPECT_EQ(baseFolder(), std::vector<std::string>{"Freeware.xml"});
}

// The re-installation assistant writes the file itself and leaves the reload to Timer1.
TEST_F(CatalogueUpdate, Timer1AloneReloadsAndResetsLightAndBar)
{
    UpdateSite site({Reply::Whole, kOldDate}, kNoCatalogue);
    start(site);
    class Mainwin* w = Mainwin();
    // The new catalogue is written straight to disk, the way the re-installation assistant would
    // write it.
    writeCatalogue(kNewCatalogue);
    w->Canvas9->setBackdrop(connexionbaseNonMask());
    // Puts the window into its downloading state, with the bar at 10 of 40 (25%) and the Non
    // light, so the test can see Timer1 reset them.
    w->TCPSocket1_ReceiveProgress(10, 40, "");
    ASSERT_TRUE(w->ProgressBar1->Visible());
    QElapsedTimer t;
    t.start();
    // Arming Timer1 alone must reload the catalogue, with no network involved.
    w->Timer1->setMode(1);
    ASSERT_TRUE(pumpUntil([w] { return w->Names == kNewNames; }));
    // 95 ms allows for timer jitter around Timer1's 100 ms period.
    EXPECT_GE(t.elapsed(), 95) << "not before its 100 ms";
    EXPECT_EQ(w->StaticText6->Text(), kNewDate);
    EXPECT_EQ(light(), connexionbaseOuiMask().get());
    EXPECT_FALSE(w->ProgressBar1->Visible());
    EXPECT_FALSE(w->StaticText14->Visible());
    EXPECT_TRUE(w->StaticText6->Visible());
    // The reload by Timer1 shows no message.
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(CatalogueUpdate, ProgressIsAWholePercentageOfAnySize)
{
    UpdateSite site({Reply::Whole, kOldDate}, kNoCatalogue);
    start(site);
    class Mainwin* w = Mainwin();
    // A received/total pair and the maximum and value expected on the bar; a value of -1 means the
    // value is not checked.
    struct P {
        int32_t received, total;
        int maximum, value;
    } cases[] = {
        {0, 1000, 100, 0},
        {999, 1000, 100, 99}, // whole number, not rounded up
        {2000000000, 2100000000, 100, 95}, // 100 x received overflows 32 bits
        {2147483647, 2147483647, 100, 100},
        {5000, 0, 0, -1}, // no length: indeterminate, no division
        {5000, -1, 0, -1},
        {10, 20, 100, 50}, // a known length again after an unknown one
    };
    for (const P& p : cases) {
        SCOPED_TRACE(std::to_string(p.received) + " of " + std::to_string(p.total));
        // Calls the handler directly, so no download takes place.
        w->TCPSocket1_ReceiveProgress(p.received, p.total, "");
        EXPECT_EQ(w->ProgressBar1->Maximum(), p.maximum);
        if (p.value >= 0) {
            EXPECT_EQ(w->ProgressBar1->Value(), p.value);
        }
        EXPECT_TRUE(w->ProgressBar1->Visible());
        EXPECT_TRUE(w->StaticText14->Visible());
        EXPECT_FALSE(w->StaticText6->Visible());
    }
}

// Installed where the user may not write: the update lands in the user's data folder, and that
// copy is read from then on while it is the newer.
TEST_F(CatalogueUpdate, ReadOnlyBundleKeepsTheUpdateInTheUserDataFolder)
{
    const std::string base = resourcesPath() + "/Base";
    fw::FolderItem::setWriteableHook([base](const fw::String& path) { return path != base; });
    UpdateSite site({Reply::Whole, kNewDate}, {Reply::Whole, kNewCatalogue});
    start(site);
    m_messages.clear();
    fw::Application::instance()->dispatchMenu(kMenuItem);
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(m_messages, std::vector<std::string>{kDownloading});
    EXPECT_TRUE(catalogueOnDisk() == kOldCatalogue) << "the bundle is left alone";
    // The copy in the user's data folder, under the fixture's root; m_root is part of the fixture.
    const std::string userCopy = m_root.path().toStdString() + "/home/.local/share/Lunavelt/Freeware.xml";
    EXPECT_TRUE(readFile(userCopy) == kNewCatalogue);
    EXPECT_EQ(Mainwin()->Names, kNewNames);
    EXPECT_EQ(light(), expected(Light::Current));

    // the next check finds the catalogue current
    m_messages.clear();
    fw::Application::instance()->dispatchMenu(kMenuItem);
    ASSERT_TRUE(settle(1));
    // The second check compares against the user copy's date, so no second download is made.
    EXPECT_EQ(m_messages, std::vector<std::string>{kLatest});
    EXPECT_EQ(site.catalogueRequests(), 1);
}

namespace {

// The user copy that start-up finds, and the list it must load.
struct StartCase {
    const char* what;
    std::string userCopy; // "" = none
    const std::vector<std::string>* names;
};

// The user copy wins only when its date is later than the bundle's, so older, equal and unparsable
// copies leave the old names.
const StartCase kStartCases[] = {
    {"no user copy", "", &kOldNames},
    {"newer user copy", kNewCatalogue, &kNewNames},
    {"older user copy", catalogueOf("V2001.01.01", kNewNames), &kOldNames},
    {"same date", catalogueOf(kOldDate, kNewNames), &kOldNames},
    {"user copy that is no catalogue", kMaintenancePage, &kOldNames},
};

class CatalogueUpdateStart : public CatalogueUpdate, public ::testing::WithParamInterface<StartCase> { };

} // namespace

TEST_P(CatalogueUpdateStart, TheUserCopyIsReadAtStartWhenItIsTheNewer)
{
    const StartCase& c = GetParam();
    // An empty userCopy means that no file is written.
    if (!c.userCopy.empty()) {
        const std::string folder = m_root.path().toStdString() + "/home/.local/share/Lunavelt";
        QDir().mkpath(QString::fromStdString(folder));
        writeFile(folder + "/Freeware.xml", c.userCopy);
    }
    writeCatalogue(kOldCatalogue);
    writeSettings({.launchCheck = "noupdate", .language = "French"});
    startProgram();
    EXPECT_EQ(Mainwin()->Names, *c.names);
    // Choosing the catalogue at start-up shows no message.
    EXPECT_TRUE(m_messages.empty());
}

INSTANTIATE_TEST_SUITE_P(CatalogueUpdate, CatalogueUpdateStart, ::testing::ValuesIn(kStartCases), NameFromWhat());

// The update speaks French in the English interface too, its own failure text included.
namespace {

// A case that is run with the English interface chosen, expecting the French messages.
struct EnglishCase {
    const char* what;
    Route version, catalogue;
    bool network;
    std::vector<std::string> messages;
};

const EnglishCase kEnglishCases[] = {
    {.what = "newer",
     .version = {Reply::Whole, kNewDate},
     .catalogue = {Reply::Whole, kNewCatalogue},
     .network = true,
     .messages = {kDownloading}},
    {.what = "same",
     .version = {Reply::Whole, kOldDate},
     .catalogue = kNoCatalogue,
     .network = true,
     .messages = {kLatest}},
    {.what = "network down",
     .version = {Reply::Whole, kNewDate},
     .catalogue = kNoCatalogue,
     .network = false,
     .messages = {kConnection}},
    {.what = "failed query",
     .version = {Reply::NotFound, "x"},
     .catalogue = kNoCatalogue,
     .network = true,
     .messages = {kConnection}},
    {.what = "failed download",
     .version = {Reply::Whole, kNewDate},
     .catalogue = {Reply::NotFound, "x"},
     .network = true,
     .messages = {kDownloading, kFailed}},
};

class CatalogueUpdateEnglish : public CatalogueUpdate, public ::testing::WithParamInterface<EnglishCase> { };

} // namespace

TEST_P(CatalogueUpdateEnglish, EnglishInterfaceGetsTheFrenchMessages)
{
    const EnglishCase& c = GetParam();
    UpdateSite site(c.version, c.catalogue);
    const bool network = c.network;
    fw::System::Network::setIsConnectedHook([network] { return network; });
    // without the program's own check, whose failure would be told too on a slow start
    start(site, false, "English");
    // The English setting really took effect before the check runs.
    ASSERT_EQ(Mainwin()->checklangage->Text(), "English");
    m_messages.clear();
    fw::Application::instance()->dispatchMenu(kMenuItem);
    ASSERT_TRUE(settle(c.messages.size()));
    // The same French texts as in the French interface.
    EXPECT_EQ(m_messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(CatalogueUpdate, CatalogueUpdateEnglish, ::testing::ValuesIn(kEnglishCases), NameFromWhat());

// The notice that a download runs is modal: a failure that comes while it is up is told after
// it, and the light ends on the failure, never on "downloading".
TEST_F(CatalogueUpdate, AFailureDuringTheNoticeIsToldAfterIt)
{
    UpdateSite site({Reply::Whole, kNewDate}, {Reply::NotFound, "gone"});
    start(site);
    // in the order the user dismisses them: the last one read stays on screen longest
    std::vector<std::string> shown;
    // The hook stands in for the message box and logs each text once the user would have dismissed
    // it.
    fw::setMsgBoxHook([&](const fw::String& m) {
        if (m == kDownloading) // the user reads the notice while the download fails
            pumpUntil([] { return !Mainwin()->TCPSocket1->IsConnected(); }, 5000);
        // Appended after the wait, so the notice lands in the list before the failure it held
        // back.
        shown.push_back(m);
    });
    fw::Application::instance()->dispatchMenu(kMenuItem);
    ASSERT_TRUE(pumpUntil([&] { return shown.size() >= 2; }));
    // 100 ms of further pumping, in which no third message may appear.
    pumpFor(100); // no third message may follow
    EXPECT_EQ(shown, (std::vector<std::string>{kDownloading, kFailed}));
    // Even though the failure came while the notice was up, the light must end on the failure
    // picture.
    EXPECT_EQ(light(), expected(Light::Failed));
    EXPECT_TRUE(catalogueOnDisk() == kOldCatalogue);
}
