/*
 * Drives the program's update check end to end against a local HTTP test server that serves a
 * version file and a disk image in chosen ways: whole, unsized, missing, cut, stalled or silent.
 * The ProgramUpdate fixture points the program at that server through an environment variable and
 * fakes connectivity with a flag. It also replaces the message dialog with a hook that records
 * each offer and answers it with a chosen button. Each test launches the program or opens the
 * manual CheckForUpdate window or its start-up twin CheckForUpdateStartup, then pumps events until
 * a condition holds. It then checks the window's page and its words in French or English, the
 * files on a temporary Desktop, and how many requests reached the server.
 */
#include "support/CaseName.h"
#include "support/HttpTestServer.h"
#include "support/ProgramFixture.h"
#include "support/ShowCounter.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "downloads/CheckForUpdate.h"
#include "downloads/CheckForUpdateStartup.h"
#include "downloads/FormatSize.h"
#include "framework/Application.h"
#include "framework/MessageDialog.h"
#include "framework/System.h"
#include "framework/Timer.h"
#include "framework/Toolbar.h"
#include "shell/ServerSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Requests to this path are counted apart from image fetches, so tests can tell the version query
// from the download.
const std::string kVersionPath = "/Download/Updates/TallowmarchLunavelt/versionf.txt";
const std::string kImagePath = "/Download/Lunavelt.dmg";

// Deterministic bytes. The i*131 term repeats every 256 bytes, and the (i>>9)*7 term shifts it
// every 512 bytes. A truncated, shifted or reassembled copy therefore compares unequal to kImage.
std::string makeImage(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + (i >> 9) * 7 + 5) & 0xFF);
    return s;
}

const std::string kImage = makeImage(300 * 1024 + 17);

// The maker's web server: the version file and the disk image, both chosen by the test.
class UpdateServer : public HttpTestServer {
public:
    // Whole sends the image with its length. NoLength sends it unsized, in chunks. NotFound
    // answers with an HTML error page. Cut announces the whole image but drops midway. Stall holds
    // the transfer until the server is released.
    enum class Image { Whole, NoLength, NotFound, Cut, Stall };

    // Defaults: version 120, which the version-file cases treat as equal to the running program,
    // and a whole image.
    UpdateServer()
    {
        setVersion("120");
        setImage(Image::Whole);
    }

    void setVersion(const std::string& body, int status = 200)
    {
        // Keeps the reply mode already chosen, so changing the body or status does not undo a
        // silent or dropped reply set earlier.
        m_version = {.reply = m_version.reply, .body = body, .status = status};
        serve(kVersionPath, m_version);
    }
    // A silent server accepts and answers nothing until released.
    void setVersionSilent(bool silent) { setVersionReply(silent ? Reply::Silent : Reply::Whole); }
    // Changes only how the version file is answered; the body and status stay as the last
    // setVersion left them.
    void setVersionReply(Reply reply)
    {
        rearm();
        m_version.reply = reply;
        serve(kVersionPath, m_version);
    }
    // Each call replaces the image route, so a test loop can switch mode per case on the same
    // server.
    void setImage(Image mode)
    {
        rearm();
        const std::string binary = "application/octet-stream";
        switch (mode) {
        case Image::Whole:
            serve(kImagePath, {.reply = Reply::Whole, .body = kImage, .type = binary});
            return;
        case Image::NotFound:
            // An error page with an HTML body; the download tests expect no file to be left from
            // it.
            serve(kImagePath, {.reply = Reply::NotFound, .body = "<html>not here</html>", .type = "text/html"});
            return;
        case Image::NoLength:
            // Unsized, so the program sees a total of 0 bytes. The tests then expect ".00 Bit(s)"
            // as the total and a bar maximum of 0.
            serve(kImagePath, {.reply = Reply::Whole, .body = kImage, .type = binary, .sized = false, .chunk = 40000});
            return;
        case Image::Cut:
            // announces the whole image, sends half, then drops the connection
            serve(kImagePath, {.reply = Reply::Dropped, .body = kImage, .type = binary});
            return;
        case Image::Stall:
            serve(kImagePath, {.reply = Reply::Stalled, .body = kImage, .type = binary});
            return;
        }
    }

    // Per-path request counts. For example, a refused connection leaves versionRequests at 0, and
    // one accepted offer adds one image request.
    int versionRequests() const { return requests(kVersionPath); }
    int imageRequests() const { return requests(kImagePath); }

private:
    // Starts as a whole reply with body 120; the constructor's setVersion serves it.
    Route m_version{Reply::Whole, "120"};
};

// Exact texts expected from the program in one interface language, compared byte for byte with
// offer dialogs, messages and window labels. setting is the value written to the settings file and
// typed into the main window's language field.
struct Language {
    const char* setting;
    const char* action;
    const char* alternate;
    const char* message;
    const char* explanation;
    const char* notConnected;
    const char* latest;
    const char* onDesktop;
    const char* progressWord;
    const char* of;
    const char* downloading; // the download page's line before the first progress
    const char* cancel;
};

// Texts must match the program's own wording exactly, spelling included, or the comparisons fail.
const Language kFrench = {
    "French",
    "Télécharger",
    "Plus tard",
    "Une nouvelle version de Tallowmarch Lunavelt est disponible au téléchargement.",
    "Cette nouvelle version inclue des nouveautés et corriges certains problèmes rapportés.",
    "Tallowmarch Lunavelt a détecté une erreur lors de la connexion au service Update Tallowmarch. Veuillez "
    "vérifier vos configurations et essayez encore.",
    "Vous avez la toute dernière version de Lunavelt.",
    "La nouvelle version se trouve sur votre bureau.",
    "Téléchargement : ",
    " sur ",
    "Téléchargement en cours...",
    "Annuler",
};

const Language kEnglish = {
    "English",
    "Download",
    "Later",
    "A new version is available for Tallowmarch Lunavelt.",
    "This new version includes new features and fixes some bugs.",
    "An error occured while trying to connect to the server. Please check your internet connection or try again "
    "later.",
    "You already have the latest version of Lunavelt",
    "The newest version is now on your desktop.",
    "Download : ",
    " on ",
    "Downloading in progress...",
    "Cancel",
};

// What one offer dialog looked like when it came up.
struct Offer {
    // Stays -1 until the dialog hook copies the dialog's icon.
    int icon = -1;
    std::string message, explanation, action, alternate;
    bool cancelVisible = true;
    bool alternateVisible = false;
    // Whether the start-up twin existed when the offer appeared, and whether either its own flag
    // or its Qt frame showed it.
    bool startupLive = false;
    bool startupVisible = false;
};

// The download page says only what the window's own words say: its line before the first
// progress or a progress line, and its cancel button.
void expectDownloadPageWords(UpdateCheckWindow& w, const Language& lang)
{
    // Status line as the download page shows it at the moment of the check.
    const std::string line = w.ST_Install_Etat->Text();
    // rfind(prefix, 0) == 0 is a starts-with test. A progress line begins with progressWord and
    // holds the "of" word between received and total.
    EXPECT_TRUE(line == lang.downloading || (line.rfind(lang.progressWord, 0) == 0 && line.find(lang.of) != line.npos))
        << line;
    // PushButton6 is the download page's Cancel; its caption must be in the chosen language.
    EXPECT_EQ(w.PushButton6->Caption(), lang.cancel);
}

// Finds the live window of type T through the framework's registry, or nullptr when none is open.
// Callers write live<class CheckForUpdate>: the class keyword selects the window type over the
// function of the same name that opens it.
template <class T> T* live() { return static_cast<T*>(fw::Window::liveInstance(typeid(T))); }

// The catalogue check at launch is off: it asks the same server for another file.
SettingsFile settingsFor(const std::string& language) { return {.launchCheck = "noupdate", .language = language}; }

// Fixture that owns the test server and the refusing port, plus the network flag and the dialog
// answer that the program's hooks read. The start-up check runs as soon as startProgram launches
// the program.
class ProgramUpdate : public ProgramFixture {
protected:
    // Which button the dialog hook reports as pushed: the action button, the alternate (Later)
    // button, or none.
    enum class Answer { Accept, Later, Dismiss };

    void SetUp() override
    {
        ProgramFixture::SetUp();
        writeSettings(settingsFor("French"));
        // Every check goes to the test server unless a test points it elsewhere with useServer.
        useServer(m_server.base());
        // The hook reads m_network at each call, so a test can take the network down or bring it
        // back between checks without reinstalling the hook.
        fw::System::Network::setIsConnectedHook([this] { return m_network; });
        // Stands in for showing the dialog. It copies what the dialog says and notes whether the
        // start-up twin exists and is visible at that moment. It then returns the button m_answer
        // picks; returning nullptr answers with no button at all.
        fw::setMessageDialogHook([this](fw::MessageDialog& d) -> fw::MessageDialogButton* {
            Offer o;
            o.icon = d.Icon;
            o.message = d.Message;
            o.explanation = d.Explanation;
            o.action = d.ActionButton.Caption;
            o.alternate = d.AlternateActionButton.Caption;
            o.cancelVisible = d.CancelButton.Visible;
            o.alternateVisible = d.AlternateActionButton.Visible;
            // Read while the offer is up: the start-up tests expect the twin alive but neither
            // flagged visible nor shown by Qt until Accept is returned.
            if (auto* s = live<class CheckForUpdateStartup>()) {
                o.startupLive = true;
                o.startupVisible = s->Visible() || s->frameWidget()->isVisible();
            }
            m_offers.push_back(o);
            if (m_whileOffered)
                m_whileOffered();
            switch (m_answer) {
            case Answer::Accept:
                return &d.ActionButton;
            case Answer::Later:
                return &d.AlternateActionButton;
            case Answer::Dismiss:
                break;
            }
            return nullptr;
        });
        // Downloads save to this Desktop, so it must exist first; the test that removes it does so
        // to make saving impossible.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(desktop())));
        fw::Timer::setTimeScale(0.01);
    }

    void TearDown() override
    {
        // Releases any stalled or silent reply first, so no held request is left pending while the
        // program is torn down.
        m_server.release();
        fw::setMessageDialogHook(nullptr);
        ProgramFixture::TearDown();
        // Restored to report no connection once the fixture is gone.
        fw::System::Network::setIsConnectedHook([] { return false; });
    }

    static void useServer(const std::string& base)
    {
        // The 1 overwrites any value left by a previous call. ServerSettings::reload then makes
        // the next query read the new base.
        setenv("LUNAVELT_WEB_SERVER", base.c_str(), 1);
        ServerSettings::reload();
    }

    // Launches without a network, so the start-up check is spent on its message, then
    // brings the network up for the checks the test opens itself.
    void startWithStartupCheckSpent()
    {
        // Without a network the start-up check shows its not-connected message and its twin stays
        // open, hidden. The message is awaited and cleared so later counts start at zero; then the
        // network comes up for the test's own checks.
        m_network = false;
        startProgram();
        ASSERT_TRUE(pumpUntil([this] { return !m_messages.empty(); }));
        m_messages.clear();
        m_network = true;
    }

    // Desktop under the fixture's temporary root, so downloads never touch a real home folder.
    std::string desktop() const { return (m_root.path() + "/home/Desktop").toStdString(); }
    std::string image() const { return desktop() + "/Lunavelt.dmg"; }
    // Lists hidden entries too, so a leftover temporary or partial file would show up in the
    // comparisons.
    std::vector<std::string> desktopEntries() const
    {
        std::vector<std::string> names;
        const auto list =
            QDir(QString::fromStdString(desktop())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& n : list)
            names.push_back(n.toStdString());
        return names;
    }

    // The manual check, opened as the toolbar opens it, then answered.
    UpdateCheckWindow* acceptManualOffer()
    {
        // Accept makes the dialog hook take the offer, so the window goes on to fetch the image.
        m_answer = Answer::Accept;
        class CheckForUpdate* w = CheckForUpdate();
        w->Show();
        // nullptr when no offer came within the wait, for example when the version file is not
        // newer; callers assert on it.
        if (!pumpUntil([&] { return !m_offers.empty(); }))
            return nullptr;
        // Looked up again after the offer, so a window that closed meanwhile yields nullptr
        // instead of a stale pointer.
        return live<class CheckForUpdate>();
    }

    UpdateServer m_server;
    // Its url is given to useServer for the refused and unreachable cases.
    RefusingPort m_refusing;
    bool m_network = true;
    // Later by default, so an offer closes the window without a download unless a test asks to
    // accept.
    Answer m_answer = Answer::Later;
    // Every offer dialog since the last clear, in the order they appeared.
    std::vector<Offer> m_offers;
    std::function<void()> m_whileOffered;
};

} // namespace

// Trimmed, and as numbers when both are whole numbers; other texts in text order.
TEST(ProgramVersion, ComparesTrimmedTextsAsNumbersWhenTheyAreNumbers)
{
    // Cases against 120. "13" counts as older as a number, though as text it sorts after "120".
    // "0121" and the trimmed " 121\r\n" both read as 121. A 23-digit number, beyond 64 bits, still
    // counts as newer. "1.3", "13a" and "11a" are not whole numbers and compare as text: "13a"
    // beats "120" at its second character, while "11a" loses there.
    struct Case {
        const char* body;
        bool newer;
    } cases[] = {
        {"121", true},
        {"1100", true},
        {" 121\r\n", true},
        {"0121", true},
        {"13", false},
        {"2", false},
        {"120\n", false},
        {"120 ", false},
        {"\t120\r\n", false},
        {"120", false},
        {"12", false},
        {"119", false},
        {"", false},
        {"0120", false},
        {"\n", false},
        {"99999999999999999999999", true},
        // not whole numbers: text order, as before
        {"1.3", false},
        {"13a", true},
        {"11a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerProgramVersion(c.body), c.newer) << "body \"" << c.body << "\"";
}

// Newer, equal, older, empty, refused and unreachable version files, in both languages,
// for the manual window and for the start-up twin.
TEST_F(ProgramUpdate, VersionFileDecidesTheOfferInBothLanguagesAndBothWindows)
{
    // Offered: one offer dialog. UpToDate: no offer and no message. Failed: the not-connected
    // message in the manual window.
    enum Outcome { Offered, UpToDate, Failed };
    struct Case {
        const char* name;
        const char* body;
        int status;
        bool unreachable;
        Outcome outcome;
    } cases[] = {
        {"newer", "121", 200, false, Offered},
        {"newer as a number", "1100", 200, false, Offered},
        {"equal with a line end", "120\n", 200, false, UpToDate},
        {"equal", "120", 200, false, UpToDate},
        {"older", "119", 200, false, UpToDate},
        {"older as a number", "13", 200, false, UpToDate},
        {"empty", "", 200, false, UpToDate},
        {"error page", "999", 404, false, Failed},
        {"unreachable", "121", 200, true, Failed},
    };
    // Without a network at launch the twin stays open. Closing it here lets each start-up case
    // below create a fresh one.
    startWithStartupCheckSpent();
    ASSERT_NE(live<class CheckForUpdateStartup>(), nullptr) << "without a network the twin stays open";
    live<class CheckForUpdateStartup>()->Close();
    ASSERT_TRUE(pumpUntil([] { return live<class CheckForUpdateStartup>() == nullptr; }));

    // Nine cases, two languages and two windows give 36 runs, each waiting for its window to close
    // before the next.
    for (const Case& c : cases) {
        for (const Language* lang : {&kFrench, &kEnglish}) {
            for (bool startup : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + lang->setting + (startup ? ", start-up" : ", manual"));
                m_server.setVersion(c.body, c.status);
                // The unreachable case points at the refusing port; every other case points back
                // at the test server, undoing the previous run.
                useServer(c.unreachable ? m_refusing.url() : m_server.base());
                // The windows' words are expected to follow the language text set in the main
                // window's field.
                Mainwin()->checklangage->setText(lang->setting);
                m_offers.clear();
                m_messages.clear();
                // Later, so an offered case closes its window without downloading.
                m_answer = Answer::Later;

                UpdateCheckWindow* w = nullptr;
                if (startup) {
                    // as the application's Open event makes it
                    CheckForUpdateStartup()->Show();
                    // Hidden right after Show, so the check starts on a window that is not on
                    // screen.
                    CheckForUpdateStartup()->setVisible(false);
                    w = CheckForUpdateStartup();
                } else {
                    CheckForUpdate()->Show();
                    w = CheckForUpdate();
                }
                // Looks the window up afresh each time, since a closed window leaves no live
                // instance.
                const auto gone = [startup] {
                    return startup ? live<class CheckForUpdateStartup>() == nullptr
                                   : live<class CheckForUpdate>() == nullptr;
                };
                // First wait: anything at all has happened, whether an offer, a message, the
                // window closing or the window leaving page 0.
                ASSERT_TRUE(pumpUntil(
                    [&] { return !m_offers.empty() || !m_messages.empty() || gone() || w->PagePanel1->Value() != 0; }));
                // where the window ends: the manual window stays, on page 3 when there is nothing
                // newer, on its searching page once a failure was told
                const bool stays = c.outcome != Offered && !startup;
                // Page 3 for up to date, page 0 otherwise.
                const int page = c.outcome == UpToDate ? 3 : 0;
                // For a staying window the message count must match the page: one message on page
                // 0 for a told failure, none on page 3. So a Failed manual run waits for page 0
                // with one message, and an UpToDate manual run waits for page 3 with none. Every
                // other run waits for its window to close.
                ASSERT_TRUE(pumpUntil([&] {
                    return stays ? !gone() && w->PagePanel1->Value() == page && m_messages.size() == (page == 0)
                                 : gone();
                }));

                switch (c.outcome) {
                case Offered:
                    ASSERT_EQ(m_offers.size(), 1u);
                    // Icon 2 on the offer, with Cancel hidden and the Later button shown.
                    EXPECT_EQ(m_offers[0].icon, 2);
                    EXPECT_EQ(m_offers[0].message, lang->message);
                    EXPECT_EQ(m_offers[0].explanation, lang->explanation);
                    EXPECT_EQ(m_offers[0].action, lang->action);
                    EXPECT_EQ(m_offers[0].alternate, lang->alternate);
                    EXPECT_FALSE(m_offers[0].cancelVisible);
                    EXPECT_TRUE(m_offers[0].alternateVisible);
                    if (startup) {
                        EXPECT_TRUE(m_offers[0].startupLive);
                        EXPECT_FALSE(m_offers[0].startupVisible) << "nothing shows before the user accepts";
                    }
                    EXPECT_TRUE(gone()) << "Later closes the window";
                    EXPECT_TRUE(m_messages.empty());
                    break;
                case UpToDate:
                    EXPECT_TRUE(m_offers.empty());
                    EXPECT_TRUE(m_messages.empty());
                    if (startup) {
                        EXPECT_TRUE(gone()) << "the twin closes unseen";
                    } else {
                        ASSERT_FALSE(gone());
                        EXPECT_EQ(w->PagePanel1->Value(), 3);
                        EXPECT_EQ(w->StaticText7->Text(), lang->latest);
                        // PushButton3 on the up-to-date page closes the window, checked without
                        // pumping.
                        w->PushButton3->Push();
                        EXPECT_TRUE(gone());
                    }
                    break;
                case Failed:
                    EXPECT_TRUE(m_offers.empty());
                    if (startup) {
                        // a launch against an unreachable server says nothing and goes unseen
                        EXPECT_TRUE(m_messages.empty());
                        EXPECT_TRUE(gone());
                    } else {
                        ASSERT_EQ(m_messages.size(), 1u);
                        EXPECT_EQ(m_messages[0], lang->notConnected);
                        // never "you have the latest"; the Close item ends the searching window
                        ASSERT_FALSE(gone());
                        EXPECT_EQ(w->PagePanel1->Value(), 0);
                        // Show brings the window forward before the Close menu item is dispatched;
                        // the item then closes it without a pump.
                        w->Show();
                        fw::Application::instance()->dispatchMenu("FenêtreFermer");
                        EXPECT_TRUE(gone());
                    }
                    break;
                }
                // Makes sure the window is gone before the next run opens one of the same type.
                ASSERT_TRUE(pumpUntil(gone));
            }
        }
    }
    // No run left anything on the Desktop, since Later never downloads.
    EXPECT_TRUE(desktopEntries().empty());
}

TEST_F(ProgramUpdate, StartupTwinStaysHiddenUntilTheUserAcceptsThenFetchesTheImage)
{
    // Newer version and Accept, both set before launch so the start-up check sees them.
    m_server.setVersion("121");
    m_answer = Answer::Accept;
    startProgram();

    // The twin exists right after launch and is hidden: a floating tool window of 429 by 124, with
    // no close button and a one-space title.
    class CheckForUpdateStartup* twin = live<class CheckForUpdateStartup>();
    ASSERT_NE(twin, nullptr);
    EXPECT_FALSE(twin->Visible());
    EXPECT_FALSE(twin->frameWidget()->isVisible());
    EXPECT_EQ(twin->FrameKind, fw::Window::Floating);
    EXPECT_TRUE(twin->frameWidget()->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(twin->Width(), 429);
    EXPECT_EQ(twin->Height(), 124);
    EXPECT_FALSE(twin->CloseButton);
    EXPECT_EQ(twin->Title(), " ");

    ASSERT_TRUE(pumpUntil([this] { return !m_offers.empty(); }));
    EXPECT_TRUE(m_offers[0].startupLive);
    EXPECT_FALSE(m_offers[0].startupVisible);
    // the settings are read after the application's Open event: the launch check is French
    EXPECT_EQ(m_offers[0].message, kFrench.message);

    // Accepting shows the same twin, which then downloads in place.
    ASSERT_EQ(live<class CheckForUpdateStartup>(), twin);
    EXPECT_TRUE(twin->Visible());
    EXPECT_TRUE(twin->frameWidget()->isVisible());
    // Page 2 is where the window ends once the image is saved.
    ASSERT_TRUE(pumpUntil([twin] { return twin->PagePanel1->Value() == 2; }));
    EXPECT_EQ(readFile(image()), kImage);
    EXPECT_EQ(desktopEntries(), std::vector<std::string>{"Lunavelt.dmg"});
    EXPECT_EQ(twin->StaticText5->Text(), kFrench.onDesktop);
    // Received and total both format the 307217 bytes as 300.02 Ko. The line therefore reads
    // "Téléchargement : 300.02 Ko sur 300.02 Ko".
    EXPECT_EQ(twin->ST_Install_Etat->Text(),
              kFrench.progressWord + FormatSize(static_cast<int32_t>(kImage.size())) + kFrench.of +
                  FormatSize(static_cast<int32_t>(kImage.size())));
    EXPECT_EQ(twin->ProgressBar1->Value(), 100);
    EXPECT_TRUE(m_messages.empty()) << ::testing::PrintToString(m_messages);
    // One fetch of the image for one accepted offer.
    EXPECT_EQ(m_server.imageRequests(), 1);

    // PushButton2 on the finished page closes the twin at once.
    twin->PushButton2->Push();
    EXPECT_EQ(live<class CheckForUpdateStartup>(), nullptr);
}

TEST_F(ProgramUpdate, LaunchWithoutNetworkShowsItsMessageAndStaysHiddenUntilQuit)
{
    // SetUp wrote French settings, so the not-connected message is expected in French.
    m_network = false;
    startProgram();
    ASSERT_TRUE(pumpUntil([this] { return !m_messages.empty(); }));
    pumpFor(300); // the twin must stay hidden and ask nothing meanwhile
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], kFrench.notConnected);
    EXPECT_TRUE(m_offers.empty());
    // No version query goes out while the network hook reports no connection.
    EXPECT_EQ(m_server.versionRequests(), 0);
    class CheckForUpdateStartup* twin = live<class CheckForUpdateStartup>();
    ASSERT_NE(twin, nullptr);
    EXPECT_FALSE(twin->Visible());
    EXPECT_FALSE(twin->frameWidget()->isVisible());
    // Still on its searching page, hidden, after the message.
    EXPECT_EQ(twin->PagePanel1->Value(), 0);
}

// However the version query fails, the launch check goes as it came, unseen, and leaves the
// program to the user; the manual check says it failed, never that the program is up to date.
namespace {

// Ways the version query is made to fail: a refused connection, a silent server, a body dropped
// midway, and an error status.
enum class QueryFailure { Refused, NoAnswer, CutBody, ErrorStatus };

struct QueryFailureCase {
    const char* what;
    QueryFailure failure;
    const Language* language;
};

const QueryFailureCase kQueryFailureCases[] = {
    {"refused, French", QueryFailure::Refused, &kFrench},
    {"refused, English", QueryFailure::Refused, &kEnglish},
    {"no answer, French", QueryFailure::NoAnswer, &kFrench},
    {"cut body, English", QueryFailure::CutBody, &kEnglish},
    {"error status, French", QueryFailure::ErrorStatus, &kFrench},
};

// TearDown puts the static query timeout back to 80. Tests here shorten it to 1, and that would
// otherwise carry into later tests.
class ProgramUpdateQueryFailure : public ProgramUpdate, public ::testing::WithParamInterface<QueryFailureCase> {
protected:
    void TearDown() override
    {
        UpdateCheckWindow::setQueryTimeout(80);
        ProgramUpdate::TearDown();
    }
};

} // namespace

TEST_P(ProgramUpdateQueryFailure, LaunchCheckClosesUnseenAndManualCheckSaysItFailed)
{
    const QueryFailureCase& c = GetParam();
    // Written before launch, so the start-up check reads the case's language.
    writeSettings(settingsFor(c.language->setting));
    // A timeout of 1 makes the silent and cut replies fail quickly.
    UpdateCheckWindow::setQueryTimeout(1);
    // 121 would be offered if it arrived whole; only the ErrorStatus case serves it under a 404.
    m_server.setVersion("121", c.failure == QueryFailure::ErrorStatus ? 404 : 200);
    switch (c.failure) {
    case QueryFailure::Refused:
        useServer(m_refusing.url());
        break;
    case QueryFailure::NoAnswer:
        m_server.setVersionReply(Reply::Silent);
        break;
    case QueryFailure::CutBody:
        m_server.setVersionReply(Reply::Dropped);
        break;
    case QueryFailure::ErrorStatus:
        break;
    }
    // a window shown and hidden again within one event is never seen visible: count its shows
    const ShowCounter counter;
    // Launched after the counter exists, so any show of the twin's frame is counted.
    startProgram();
    ASSERT_NE(live<class CheckForUpdateStartup>(), nullptr);
    const QWidget* frame = live<class CheckForUpdateStartup>()->frameWidget();
    EXPECT_TRUE(pumpUntil([] { return live<class CheckForUpdateStartup>() == nullptr; })) << "the launch check closes";
    // Zero shows: the frame was never put on screen, not even briefly.
    EXPECT_EQ(counter.shows(frame), 0);
    EXPECT_TRUE(m_messages.empty()) << ::testing::PrintToString(m_messages);
    EXPECT_TRUE(m_offers.empty());
    // A refused connection never reaches the test server, so only the other failures count one
    // version request.
    if (c.failure != QueryFailure::Refused) {
        EXPECT_EQ(m_server.versionRequests(), 1);
    }

    // Now the manual check, against the same failing setup and still within the shortened timeout.
    CheckForUpdate()->Show();
    UpdateCheckWindow* w = live<class CheckForUpdate>();
    ASSERT_NE(w, nullptr);
    bool upToDate = false;
    // At each pump, notes whether the manual window ever showed page 3, until its message arrives.
    ASSERT_TRUE(pumpUntil([&] {
        if (live<class CheckForUpdate>() == w)
            upToDate = upToDate || w->PagePanel1->Value() == 3;
        return !m_messages.empty();
    }));
    EXPECT_EQ(m_messages, std::vector<std::string>{c.language->notConnected});
    EXPECT_FALSE(upToDate);
    EXPECT_TRUE(m_offers.empty());
    ASSERT_EQ(live<class CheckForUpdate>(), w) << "told, the window stays searching";
    EXPECT_EQ(w->PagePanel1->Value(), 0);
    w->Close();
}

INSTANTIATE_TEST_SUITE_P(ProgramUpdate, ProgramUpdateQueryFailure, ::testing::ValuesIn(kQueryFailureCases),
                         NameFromWhat());

// The image reaches the Desktop whole or not at all; whatever the Desktop held under its name
// stays, and a whole new image then takes the first free name.
TEST_F(ProgramUpdate, ImageDownloadCompletesOrLeavesNoFile)
{
    // Desktop before the download: empty, an older image under the name, that image plus "Lunavelt
    // 2.dmg", or a folder with the image's name.
    enum Previous { NoFile, OldFile, TwoOldFiles, FolderInTheWay };
    struct Case {
        const char* name;
        UpdateServer::Image mode;
        Previous previous;
        bool completes;
        int32_t code; // expected error code, 0 = any
        // Name the whole image is expected to land under when the case completes.
        const char* lands = "Lunavelt.dmg";
    } cases[] = {
        {"whole", UpdateServer::Image::Whole, NoFile, true, 0},
        {"whole beside an older image", UpdateServer::Image::Whole, OldFile, true, 0, "Lunavelt 2.dmg"},
        {"whole beside two older images", UpdateServer::Image::Whole, TwoOldFiles, true, 0, "Lunavelt 3.dmg"},
        {"no length announced", UpdateServer::Image::NoLength, NoFile, true, 0},
        {"error page", UpdateServer::Image::NotFound, NoFile, false, fw::HTTPSocket::kErrorHTTPStatus},
        {"error page over an older image", UpdateServer::Image::NotFound, OldFile, false,
         fw::HTTPSocket::kErrorHTTPStatus},
        {"connection cut mid-body", UpdateServer::Image::Cut, NoFile, false, 0},
        {"beside a folder of that name", UpdateServer::Image::Whole, FolderInTheWay, true, 0, "Lunavelt 2.dmg"},
    };
    writeSettings(settingsFor("English"));
    // English settings and a start-up check spent offline, then a newer version for the manual
    // checks.
    startWithStartupCheckSpent();
    m_server.setVersion("121");
    const int32_t size = static_cast<int32_t>(kImage.size());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty Desktop, so leftovers from the previous case cannot
        // match.
        QDir(QString::fromStdString(desktop())).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(desktop())));
        if (c.previous == OldFile || c.previous == TwoOldFiles)
            writeFile(image(), "old image");
        if (c.previous == TwoOldFiles)
            writeFile(desktop() + "/Lunavelt 2.dmg", "older image");
        // A directory named Lunavelt.dmg takes the name, so the whole image is expected as
        // "Lunavelt 2.dmg".
        if (c.previous == FolderInTheWay) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(image())));
        }
        m_server.setImage(c.mode);
        m_offers.clear();
        m_messages.clear();

        // Expected listing on success is the prior entries plus the landed name, sorted. With
        // OldFile it is {"Lunavelt 2.dmg", "Lunavelt.dmg"}, since a space sorts before a dot.
        const std::vector<std::string> before = desktopEntries();
        std::vector<std::string> landed = before;
        landed.push_back(c.lands);
        std::sort(landed.begin(), landed.end());

        UpdateCheckWindow* w = acceptManualOffer();
        ASSERT_NE(w, nullptr);
        // Page 2 means finished; a message means the download failed.
        ASSERT_TRUE(pumpUntil([&] { return w->PagePanel1->Value() == 2 || !m_messages.empty(); }));
        // the file in place, or the transfer over with the temporary file gone
        pumpUntil([&] {
            // Success waits for the exact expected listing. A failure waits for the socket to
            // close and, when the Desktop started empty, for it to be empty again. The wait's
            // result is unchecked; the expectations below report a miss.
            if (c.completes)
                return desktopEntries() == landed;
            return !w->DSocket->IsConnected() && (c.previous != NoFile || desktopEntries().empty());
        });

        if (c.completes) {
            EXPECT_TRUE(m_messages.empty());
            EXPECT_EQ(w->PagePanel1->Value(), 2);
            EXPECT_EQ(w->StaticText5->Text(), kEnglish.onDesktop);
            EXPECT_EQ(readFile(desktop() + "/" + c.lands), kImage);
            EXPECT_EQ(desktopEntries(), landed);
            if (c.previous == OldFile || c.previous == TwoOldFiles) {
                EXPECT_EQ(readFile(image()), "old image");
            }
            if (c.previous == TwoOldFiles) {
                EXPECT_EQ(readFile(desktop() + "/Lunavelt 2.dmg"), "older image");
            }
            if (c.previous == FolderInTheWay) {
                EXPECT_TRUE(QFileInfo(QString::fromStdString(image())).isDir());
            }
            if (c.mode == UpdateServer::Image::NoLength) {
                // against a total of 0 bytes, and no division by the missing length
                EXPECT_EQ(w->ST_Install_Etat->Text(),
                          kEnglish.progressWord + FormatSize(size) + kEnglish.of + ".00 Bit(s)");
                // Maximum 0 on the bar, as DownloadPercentage gives 0 for a total of 0.
                EXPECT_EQ(w->ProgressBar1->Maximum(), 0);
            } else {
                EXPECT_EQ(w->ST_Install_Etat->Text(),
                          kEnglish.progressWord + FormatSize(size) + kEnglish.of + FormatSize(size));
                // Value 100, since received equals total.
                EXPECT_EQ(w->ProgressBar1->Value(), 100);
            }
            w->PushButton2->Push();
        } else {
            ASSERT_EQ(m_messages.size(), 1u);
            const std::string& m = m_messages[0];
            // Each failure message here starts this way. The code is compared only where the case
            // names one; the error page gives kErrorHTTPStatus.
            const std::string said = "An error has occured (";
            if (c.code != 0) {
                EXPECT_EQ(m, said + fw::Str(c.code) + "). Please contact the developer.");
            }
            EXPECT_EQ(m.rfind(said, 0), 0u) << m;
            EXPECT_EQ(w->PagePanel1->Value(), 1) << "the window stays on its download page";
            // as it stood: the box alone tells the failure
            expectDownloadPageWords(*w, kEnglish);
            // The Desktop as it was before: nothing new, old files untouched, and the folder still
            // a folder.
            switch (c.previous) {
            case NoFile:
                EXPECT_TRUE(desktopEntries().empty());
                break;
            case OldFile:
            case TwoOldFiles:
                EXPECT_EQ(readFile(image()), "old image");
                EXPECT_EQ(desktopEntries(), before);
                break;
            case FolderInTheWay:
                EXPECT_TRUE(QFileInfo(QString::fromStdString(image())).isDir());
                EXPECT_EQ(desktopEntries(), std::vector<std::string>{"Lunavelt.dmg"});
                break;
            }
            // Cancel on the download page closes the window.
            w->PushButton6->Push();
        }
        EXPECT_TRUE(pumpUntil([] { return live<class CheckForUpdate>() == nullptr; }));
    }
}

// An image that cannot be saved at all says so with code 1 while the offer is being taken,
// over the searching page; the download page follows, with nothing running.
TEST_F(ProgramUpdate, ImageThatCannotBeSavedIsToldBeforeTheDownloadPage)
{
    writeSettings(settingsFor("English"));
    startWithStartupCheckSpent();
    m_server.setVersion("121");
    // With no Desktop folder the image has nowhere to be saved.
    QDir(QString::fromStdString(desktop())).removeRecursively();
    std::vector<int> pageUnderBox;
    // Records each message box and, when a manual window is live, the page showing beneath it.
    fw::setMsgBoxHook([&](const fw::String& m) {
        m_messages.push_back(m);
        if (auto* w = live<class CheckForUpdate>())
            pageUnderBox.push_back(w->PagePanel1->Value());
    });
    // Requests on all paths before the check, so a single increase proves the image was never
    // requested.
    const int requests = m_server.requests();
    UpdateCheckWindow* w = acceptManualOffer();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }));
    EXPECT_EQ(m_messages, std::vector<std::string>{"An error has occured (1). Please contact the developer."});
    // The box came up over page 0, before the download page was reached.
    EXPECT_EQ(pageUnderBox, std::vector<int>{0});
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    // Nothing is transferring once the download page shows.
    EXPECT_FALSE(w->DSocket->IsConnected());
    EXPECT_EQ(m_server.requests(), requests + 1) << "the version query alone";
    w->PushButton6->Push();
    EXPECT_TRUE(pumpUntil([] { return live<class CheckForUpdate>() == nullptr; }));
}

TEST_F(ProgramUpdate, CancellingADownloadLeavesNoFile)
{
    startWithStartupCheckSpent();
    m_server.setVersion("121");
    // Stalled image: the transfer holds midway until the server is released.
    m_server.setImage(UpdateServer::Image::Stall);
    UpdateCheckWindow* w = acceptManualOffer();
    ASSERT_NE(w, nullptr);
    // Waits for a first progress line. The bar must then sit strictly between 0 and 100.
    ASSERT_TRUE(pumpUntil([&] { return w->ST_Install_Etat->Text().rfind(kFrench.progressWord, 0) == 0; }));
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    EXPECT_GT(w->ProgressBar1->Value(), 0);
    EXPECT_LT(w->ProgressBar1->Value(), 100);

    // Cancel, then release the held reply. The window must close with no file and no message left
    // behind.
    w->PushButton6->Push();
    m_server.release();
    EXPECT_TRUE(pumpUntil([] { return live<class CheckForUpdate>() == nullptr; }));
    EXPECT_TRUE(desktopEntries().empty());
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ProgramUpdate, TwoWindowsNeverFetchTheImageAtOnce)
{
    m_server.setVersion("121");
    // The start-up check accepts the offer and begins a download that stalls.
    m_server.setImage(UpdateServer::Image::Stall);
    m_answer = Answer::Accept;
    startProgram();
    ASSERT_TRUE(pumpUntil([this] { return !m_offers.empty(); }));
    class CheckForUpdateStartup* twin = live<class CheckForUpdateStartup>();
    ASSERT_NE(twin, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return twin->ST_Install_Etat->Text().rfind(kFrench.progressWord, 0) == 0; }));

    // the user asks again while the launch check is still downloading
    m_offers.clear();
    // A manual check during that download gets an offer and accepts it too, yet its window closes
    // without fetching.
    CheckForUpdate()->Show();
    ASSERT_TRUE(pumpUntil([this] { return !m_offers.empty(); }));
    EXPECT_TRUE(pumpUntil([] { return live<class CheckForUpdate>() == nullptr; })) << "the second window gives way";
    ASSERT_EQ(live<class CheckForUpdateStartup>(), twin);
    EXPECT_TRUE(twin->Visible());
    // Still one image request: the twin's.
    EXPECT_EQ(m_server.imageRequests(), 1);

    // Releasing lets the twin finish its download.
    m_server.release();
    ASSERT_TRUE(pumpUntil([twin] { return twin->PagePanel1->Value() == 2; }));
    EXPECT_EQ(readFile(image()), kImage);
    EXPECT_EQ(desktopEntries(), std::vector<std::string>{"Lunavelt.dmg"});
    EXPECT_TRUE(m_messages.empty());

    // once it is done, a new check may fetch again
    m_server.setImage(UpdateServer::Image::Whole);
    m_offers.clear();
    UpdateCheckWindow* again = acceptManualOffer();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(pumpUntil([again] { return again->PagePanel1->Value() == 2; }));
    EXPECT_EQ(m_server.imageRequests(), 2);
    EXPECT_EQ(readFile(image()), kImage);
}

TEST_F(ProgramUpdate, ToolbarAndMenuOpenOneManualCheckAtATime)
{
    // 120 equals the program's version, so the launch check finds nothing newer.
    m_server.setVersion("120");
    startProgram();
    // the launch check finds nothing newer and goes away unseen
    ASSERT_TRUE(pumpUntil([] { return live<class CheckForUpdateStartup>() == nullptr; }));
    EXPECT_EQ(m_server.versionRequests(), 1);

    // ToolItem2 of the main toolbar opens the manual window on its searching page, as a 483 by 170
    // sheet with a close button.
    Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->ToolItem2);
    class CheckForUpdate* w = live<class CheckForUpdate>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->FrameKind, fw::Window::Sheet);
    EXPECT_EQ(w->Width(), 483);
    EXPECT_EQ(w->Height(), 170);
    EXPECT_TRUE(w->CloseButton);
    EXPECT_EQ(w->Title(), " ");
    EXPECT_EQ(w->PagePanel1->Value(), 0);

    fw::Application* app = fw::Application::instance();
    // The menu item and the toolbar, used while the window is open, give back the same window.
    app->dispatchMenu("RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt");
    Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->ToolItem2);
    EXPECT_EQ(live<class CheckForUpdate>(), w) << "the open window only comes forward";
    ASSERT_TRUE(pumpUntil([w] { return w->PagePanel1->Value() == 3; }));
    pumpFor(100); // a second check by the same window would reach the server meanwhile
    // Two version queries in all: the launch check's and this window's single one.
    EXPECT_EQ(m_server.versionRequests(), 2) << "one check per window";

    w->Show();
    // The Close item closes the sheet, not the main window.
    app->dispatchMenu("FenêtreFermer");
    EXPECT_EQ(live<class CheckForUpdate>(), nullptr);
    EXPECT_FALSE(Mainwin()->isClosed());

    app->dispatchMenu("RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt");
    class CheckForUpdate* second = live<class CheckForUpdate>();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(pumpUntil([second] { return second->PagePanel1->Value() == 3; }));
    // A window opened after the close makes its own query, three in all.
    EXPECT_EQ(m_server.versionRequests(), 3);
    EXPECT_TRUE(m_messages.empty());
}

// In French, a failed image download is told by the one English box, while the window's own
// words stay French; without a network the manual window stays searching once told.
TEST_F(ProgramUpdate, FrenchFailuresAreToldAndTheWindowStays)
{
    writeSettings(settingsFor("French"));
    startWithStartupCheckSpent();
    m_server.setVersion("121");
    m_server.setImage(UpdateServer::Image::NotFound);
    m_messages.clear();
    UpdateCheckWindow* w = acceptManualOffer();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }));
    // The download failure box is in English even with French settings, and names the HTTP status
    // code.
    EXPECT_EQ(m_messages[0],
              "An error has occured (" + fw::Str(fw::HTTPSocket::kErrorHTTPStatus) +
                  "). Please contact the developer.");
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    // The window's own words stay French.
    expectDownloadPageWords(*w, kFrench);
    w->PushButton6->Push();
    EXPECT_TRUE(pumpUntil([] { return live<class CheckForUpdate>() == nullptr; }));

    // Network down for a new manual window.
    m_network = false;
    m_messages.clear();
    CheckForUpdate()->Show();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 10000));
    // a window that closed would be gone once the box's event is over
    processEvents();
    EXPECT_EQ(m_messages, std::vector<std::string>{kFrench.notConnected});
    class CheckForUpdate* searching = live<class CheckForUpdate>();
    ASSERT_NE(searching, nullptr);
    EXPECT_EQ(searching->PagePanel1->Value(), 0);
    EXPECT_TRUE(searching->Visible());
    // Still one version query, from the earlier accepted check; none goes out without a network.
    EXPECT_EQ(m_server.versionRequests(), 1) << "no query without a network";
    searching->Close();
}

// The start-up offer speaks the interface language of the settings, though the main window
// has not read them when the start-up check opens.
namespace {
// Parameterised by the interface language written to the settings.
class ProgramUpdateStartupOffer : public ProgramUpdate, public ::testing::WithParamInterface<const Language*> { };
} // namespace

TEST_P(ProgramUpdateStartupOffer, StartupOfferSpeaksTheInterfaceLanguage)
{
    const Language* lang = GetParam();
    writeSettings(settingsFor(lang->setting));
    m_server.setVersion("121");
    // Later, so the offer closes the twin without downloading.
    m_answer = Answer::Later;
    m_offers.clear();
    startProgram();
    ASSERT_TRUE(pumpUntil([this] { return !m_offers.empty(); }));
    EXPECT_EQ(m_offers[0].message, lang->message);
    EXPECT_EQ(m_offers[0].explanation, lang->explanation);
    EXPECT_EQ(m_offers[0].action, lang->action);
    EXPECT_EQ(m_offers[0].alternate, lang->alternate);
}

// Test names come from each language's setting text.
INSTANTIATE_TEST_SUITE_P(ProgramUpdate, ProgramUpdateStartupOffer, ::testing::Values(&kEnglish, &kFrench),
                         [](const ::testing::TestParamInfo<const Language*>& info) {
                             return caseName(info.param->setting);
                         });

// While the version file does not come, both checks leave the program serving: a timer fires,
// the window closes or the program quits at once, and the late answer reaches nobody.
namespace {

// How the test ends a check whose version file never comes.
enum class End { CloseWindow, Quit };

struct SilentCase {
    const char* what;
    bool startup;
    End end;
};

// Both windows, each ended both ways.
const SilentCase kSilentCases[] = {
    {"manual, close", false, End::CloseWindow},
    {"manual, quit", false, End::Quit},
    {"start-up, close", true, End::CloseWindow},
    {"start-up, quit", true, End::Quit},
};

class ProgramUpdateSilent : public ProgramUpdate, public ::testing::WithParamInterface<SilentCase> { };

} // namespace

TEST_P(ProgramUpdateSilent, SilentServerHoldsNoWindow)
{
    const bool startup = GetParam().startup;
    const End end = GetParam().end;
    m_quits.clear();
    m_offers.clear();
    m_messages.clear();
    m_server.setVersion("121");
    // The query reaches the server but gets no answer until release.
    m_server.setVersionSilent(true);
    // The start-up case launches straight into the silent query. The manual case first spends the
    // start-up check offline, then opens the window.
    if (startup) {
        startProgram();
    } else {
        startWithStartupCheckSpent();
        CheckForUpdate()->Show();
    }
    // Exactly one request received: the hanging query.
    ASSERT_TRUE(pumpUntil([this] { return m_server.versionRequests() == 1; }));
    UpdateCheckWindow* w =
        startup ? static_cast<UpdateCheckWindow*>(live<class CheckForUpdateStartup>()) : live<class CheckForUpdate>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->PagePanel1->Value(), 0) << "still searching";

    // A short test timer must fire while the query is pending, showing the event loop keeps
    // running.
    bool fired = false;
    fw::Timer timer;
    timer.setPeriod(10);
    timer.Action = [&] { fired = true; };
    timer.setMode(1);
    EXPECT_TRUE(pumpUntil([&] { return fired; }, 2000));

    if (end == End::Quit) {
        // Quit from the File menu must end the program at once with code 0, recorded once in
        // m_quits.
        fw::Application::instance()->dispatchMenu("FileQuit");
        EXPECT_EQ(m_quits, std::vector<int>{0}) << "at once";
    } else {
        w->Close();
    }
    // The window is gone straight away, checked without pumping.
    if (startup)
        EXPECT_EQ(live<class CheckForUpdateStartup>(), nullptr);
    else
        EXPECT_EQ(live<class CheckForUpdate>(), nullptr);
    // The late answer arrives now; after 300 of pumping it must bring no offer and no message.
    m_server.release();
    pumpFor(300);
    EXPECT_TRUE(m_offers.empty());
    EXPECT_TRUE(m_messages.empty());
}

INSTANTIATE_TEST_SUITE_P(ProgramUpdate, ProgramUpdateSilent, ::testing::ValuesIn(kSilentCases), NameFromWhat());
