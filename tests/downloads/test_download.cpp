/*
 * Tests the download window, the naming of its target and the notice shown when it finishes, by
 * running the program against local HTTP test servers. The DownloadWindow fixture makes a
 * downloads folder under the test root, writes settings that name its parent, starts the program
 * in one language and drives the main window: showRecord fills the fields the download reads, and
 * clickDownload presses that language's download button. Results are read from the folder's
 * entries and contents, from the collected messages filtered to the download's two failure texts,
 * from the beep count, and from recorded window-server transitions. Parameterised suites cover
 * completion in each language, failure origins, progress with and without a length, and a full or
 * read-only folder.
 */
#include "downloads/DownloadServer.h"
#include "support/CaseName.h"
#include "support/FailingWrites.h"
#include "support/ProgramFixture.h"
#include "support/ShowCounter.h"

#include "catalogue/Mainwin.h"
#include "downloads/AgentDownload.h"
#include "downloads/Download.h"
#include "downloads/FormatSize.h"
#include "framework/Application.h"
#include "framework/System.h"
#include "framework/Timer.h"
#include "kit/Transition.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QWidget>

#include <sys/mount.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using dltest::blob;
using dltest::DownloadServer;
using dltest::kFirstPart;

// The two exact failure texts; downloadMessages counts a message only when it equals one of them,
// so any change to the program's wording has to be made here too.
const char* const kFailedFR =
    "Erreur lors du téléchargement, veuillez rééssayer plus tard ou le signaler à Tallowmarch.";
const char* const kFailedEN =
    "An error occured when trying to download. Please try again later or report to Tallowmarch.";

// Compared without printing 300 KB of bytes on a failure.
testing::AssertionResult holdsBlob(const std::string& bytes)
{
    // On a mismatch it reports the sizes and the first differing index: a file holding only the
    // first 1000 bytes of the 307217-byte blob reads "1000 bytes instead of 307217, first
    // difference at 1000".
    if (bytes == blob())
        return testing::AssertionSuccess();
    size_t at = 0;
    while (at < bytes.size() && at < blob().size() && bytes[at] == blob()[at])
        ++at;
    return testing::AssertionFailure() << bytes.size() << " bytes instead of " << blob().size()
                                       << ", first difference at " << at;
}

// Gives nullptr when no window of that type is alive; the static_cast relies on liveInstance
// returning a window of the type asked for.
template <class T> T* live() { return static_cast<T*>(fw::Window::liveInstance(typeid(T))); }

// The settings file: catalogue check off, the language, the folder that holds the downloads folder.
class DownloadWindow : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // The settings name m_base, and the download lands in the folder beneath it, which is made
        // ahead of each test.
        m_base = (m_root.path() + "/chosen").toStdString();
        m_folder = m_base + "/Downloads Lunavelt";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_folder)));
        // Recorded transitions are cleared so noticeFades sees only this test's.
        kit::seams::clearInvokedTransitions();
        kit::seams::clearTransitionCalls();
    }
    void TearDown() override
    {
        // Any gated response is released before the program ends, then the stall timeout and the
        // window-server transitions that single tests change are put back.
        m_server.release();
        ProgramFixture::TearDown();
        Download::setStallTimeout(80);
        kit::seams::setWindowServerTransitions(true);
    }

    void start(const std::string& language)
    {
        m_language = language;
        // Written before the program starts: no update check, the given language, and m_base as
        // the downloads folder's parent.
        writeSettings({.launchCheck = "noupdate", .language = language, .downloadsFolder = m_base});
        startProgram();
        // Startup checks are stopped and their messages dropped, so failures() counts only the
        // download's.
        stopStartupChecks();
        processEvents();
        m_messages.clear();
    }

    // The record on show, as the main window's selection writes it.
    void showRecord(const std::string& name, const std::string& version, const std::string& link)
    {
        // The name and version make the title and the target's name; DownLinkText is the address
        // fetched.
        Mainwin()->NameText->setText(name);
        Mainwin()->VersionText->setText(version);
        Mainwin()->DownLinkText = link;
    }

    // The download button of the page the language shows.
    void clickDownload()
    {
        // Each language's page has its own button, DownloadBTN2 on the English one.
        PlasticButtonClass* button =
            isEnglish(m_language) ? Mainwin()->DownloadBTN2.get() : Mainwin()->DownloadBTN1.get();
        ASSERT_TRUE(button->Action);
        button->Action();
    }

    std::vector<std::string> folderEntries(const std::string& dir) const
    {
        std::vector<std::string> names;
        // Hidden entries are included so a leftover temporary file would show; "." and ".." are
        // left out.
        for (const QString& n :
             QDir(QString::fromStdString(dir)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            names.push_back(n.toStdString());
        return names;
    }

    // The download's own messages (the start-up update check may add its own).
    std::vector<std::string> downloadMessages() const
    {
        // Unrelated messages are skipped, and each matching one adds one to failures().
        std::vector<std::string> out;
        for (const std::string& m : m_messages)
            for (const char* own : {kFailedFR, kFailedEN})
                if (m == own)
                    out.push_back(m);
        return out;
    }
    int failures() const { return static_cast<int>(downloadMessages().size()); }

    DownloadServer m_server;
    std::string m_base;
    std::string m_folder;
    std::string m_language;
};

// The window-server fades made of the notice (the main window makes transitions of its own).
std::vector<kit::seams::TransitionCall> noticeFades(const fw::Window* notice)
{
    std::vector<kit::seams::TransitionCall> out;
    for (const kit::seams::TransitionCall& c : kit::seams::transitionCalls())
        if (c.window == notice && c.type == kit::CGSFade)
            out.push_back(c);
    return out;
}

std::vector<QWidget*> visibleOverlays()
{
    std::vector<QWidget*> out;
    // Overlays are found by object name among all widgets, counting only visible ones.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == "kitOverlayWindow" && w->isVisible())
            out.push_back(w);
    return out;
}

TEST(DownloadTargetName, StaysOneNameInsideTheDownloadsFolder)
{
    struct Case {
        const char* name;
        const char* version;
        const char* link;
        const char* expected;
    };
    const Case cases[] = {
        {"Foo", "1.2", "http://h/foo.dmg", "Foo-1.2.dmg"},
        {"Foo", "1.2", "http://h/archive.tar.gz", "Foo-1.2r.gz"},
        {"Foo", "1.2", "abc", "Foo-1.2abc"},
        {"Foo", "1.2", "", "Foo-1.2"},
        {"Café", "2", "http://h/é.zip", "Café-2.zip"}, // characters, not bytes
        {"Cafe", "2", "http://h/x.é.ü", "Cafe-2.é.ü"},
        {"../../etc/evil", "1/../2", "http://h/a/b", "______etc_evil-1_.._2_a_b"},
        {"..", "", "", "___"},
        {"-rf", "1", ".dmg", "_rf-1.dmg"},
        {".hidden", "1", ".app", "_hidden-1.app"},
        {"Tab\tName", "1\n", "x.dmg", "Tab_Name-1_.dmg"},
        // what a file manager shows misleadingly or cannot show at all
        {"Invoice\u202Eqcod-1", "1", ".exe", "Invoice_qcod-1-1.exe"}, // right-to-left override
        {"A\u202A\u202B\u202C\u202DB", "1", ".dmg", "A____B-1.dmg"}, // embeddings, pop, left-to-right override
        {"A\u2066\u2067\u2068\u2069B", "1", ".dmg", "A____B-1.dmg"}, // isolates
        {"C1\u0085\u009B\u0080\u009F", "1", ".dmg", "C1____-1.dmg"}, // next line, CSI, the range's ends
        {"Keep\u200B\u00A0\u2065é", "1", ".dmg", "Keep\u200B\u00A0\u2065é-1.dmg"}, // neighbours of the ranges stay
        {"Bad\xC3(\xFF\xE2\x80", "1", ".dmg", "Bad_(___-1.dmg"}, // invalid UTF-8, a cut sequence
        {"Long\xC0\xAF\xED\xA0\x80", "1", ".dmg", "Long_____-1.dmg"}, // overlong slash, surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Download::TargetName(c.name, c.version, c.link), c.expected);
    }
    // The explicit length of 3 keeps the embedded NUL, which becomes '_'.
    EXPECT_EQ(Download::TargetName(std::string("a\0b", 3), "1", ".dmg"), "a_b-1.dmg");

    // a name too long for the file system is cut, the extension kept
    const std::string longName(300, 'n');
    const std::string cut = Download::TargetName(longName, "1.0", "http://h/x.dmg");
    // 300 'n's give exactly 255 bytes, with the kept ".dmg" at offset 251.
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut.substr(251), ".dmg");
    // 240 single-byte letters, five two-byte é (10 bytes), "-1" and ".dmg" make 256 bytes, one
    // over the limit; a one-byte cut would split the last é, so the UTF-8 round trip must give the
    // same bytes back.
    const std::string wide = Download::TargetName(std::string(200, 'n') + std::string(40, 'x') + "ééééé", "1", ".dmg");
    EXPECT_LE(wide.size(), 255u);
    EXPECT_EQ(QString::fromUtf8(wide.c_str()).toUtf8().toStdString(), wide); // no split character
}

namespace {

struct CompleteCase {
    const char* language;
    const char* title;
    const char* notice;
};

// The window title and notice text for each interface language.
const CompleteCase kCompleteCases[] = {
    {"French", "Téléchargement de Foo", "Téléchargement terminé."},
    {"English", "Foo download", "Finished downloading."},
};

class DownloadWindowComplete : public DownloadWindow, public ::testing::WithParamInterface<CompleteCase> { };

} // namespace

TEST_P(DownloadWindowComplete, CompleteDownloadLandsByteForByteAndTheNoticeFadesAway)
{
    const CompleteCase& c = GetParam();
    start(c.language);
    fw::Timer::setTimeScale(0.2); // the notice: 300 ms on screen, then a 200 ms fade
    showRecord("Foo", "1.2", m_server.url("/file/foo.dmg"));
    const int beeps = fw::System::beepCount();

    clickDownload();
    // The class keyword picks the type where a function of the same name would otherwise be found.
    class Download* window = live<class Download>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Title(), c.title);
    // The notice appearing marks the end of the download, and by then the download window is gone.
    ASSERT_TRUE(pumpUntil([] { return live<class AgentDownload>() != nullptr; }));

    EXPECT_EQ(live<class Download>(), nullptr);
    EXPECT_TRUE(holdsBlob(readFile(m_folder + "/Foo-1.2.dmg")));
    EXPECT_EQ(folderEntries(m_folder), std::vector<std::string>{"Foo-1.2.dmg"});
    // A successful download beeps once.
    EXPECT_EQ(fw::System::beepCount(), beeps + 1);
    EXPECT_EQ(failures(), 0);

    class AgentDownload* notice = live<class AgentDownload>();
    EXPECT_EQ(notice->Text(), c.notice);
    EXPECT_TRUE(pumpUntil([notice] { return notice->frameWidget()->isVisible(); }));
    fw::Graphics measure(fw::NewPicture(1, 1).get());
    measure.TextSize = 20;
    // The notice's width is the text's width at size 20, measured on a 1 by 1 picture, plus 60;
    // its place is fixed at 20, 40.
    EXPECT_EQ(notice->Width(), measure.StringWidth(c.notice) + 60);
    EXPECT_EQ(notice->Height(), 71);
    EXPECT_EQ(notice->Left(), 20);
    EXPECT_EQ(notice->Top(), 40);

    // the look: a half-transparent black box, the text in white at 30, 40
    const QImage look = notice->frameWidget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(look.width(), notice->Width());
    // A pixel near the corner must be black at about half alpha.
    const QRgb corner = look.pixel(2, 2);
    EXPECT_NEAR(qAlpha(corner), 128, 2);
    EXPECT_EQ(qRed(corner) + qGreen(corner) + qBlue(corner), 0);
    int whiteInText = 0, whiteElsewhere = 0;
    for (int y = 0; y < look.height(); ++y) {
        for (int x = 0; x < look.width(); ++x) {
            const QRgb p = look.pixel(x, y);
            // Only opaque near-white pixels count, so the dark translucent background is skipped.
            if (qAlpha(p) < 250 || qRed(p) < 250 || qGreen(p) < 250 || qBlue(p) < 250)
                continue;
            // The text band runs from x 29 to width minus 29 and from 22 above y 40 to 6 below it,
            // one pixel around text drawn from 30.
            const bool inText = x >= 29 && x < look.width() - 29 && y >= 40 - 22 && y <= 46;
            ++(inText ? whiteInText : whiteElsewhere);
        }
    }
    EXPECT_GT(whiteInText, 50);
    EXPECT_EQ(whiteElsewhere, 0);

    // after its time on screen the notice fades for one second (scaled) and is gone
    ASSERT_TRUE(pumpUntil([] { return live<class AgentDownload>() == nullptr; }, 3000));
    const std::vector<kit::seams::TransitionCall> fades = noticeFades(notice);
    // Exactly one fade of the notice, recorded with a one-second duration, animated, waited on and
    // released.
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_FLOAT_EQ(fades[0].invokedSeconds, 1.0f);
    EXPECT_TRUE(fades[0].animated);
    EXPECT_TRUE(fades[0].waited);
    EXPECT_TRUE(fades[0].released);
    // the picture goes on fading over the screen for a moment, then it is gone too
    EXPECT_TRUE(pumpUntil([] { return !visibleOverlays().empty(); }, 150));
    EXPECT_TRUE(pumpUntil([] { return visibleOverlays().empty(); }, 3000));
}

INSTANTIATE_TEST_SUITE_P(DownloadWindow, DownloadWindowComplete, ::testing::ValuesIn(kCompleteCases),
                         [](const ::testing::TestParamInfo<CompleteCase>& info) {
                             // Case names are just the language, "French" or "English".
                             return std::string(info.param.language);
                         });

namespace {

// Where a failing row's link points.
enum class Origin {
    Site, // the scripted server
    ShortBody, // a raw server announcing more than it sends
    Refusing, // a port that refuses connections
    Literal, // the path as it is
};

struct FailureCase {
    const char* what;
    const char* language;
    Origin origin;
    const char* path;
    const char* message;
};

// Failures are paired with both languages so both failure texts are checked; path is appended to
// the origin's address, except for Literal rows.
const FailureCase kFailureCases[] = {
    {.what = "404 with an error page",
     .language = "French",
     .origin = Origin::Site,
     .path = "/missing.dmg",
     .message = kFailedFR},
    {.what = "connection dropped mid-body",
     .language = "English",
     .origin = Origin::Site,
     .path = "/cut.dmg",
     .message = kFailedEN},
    {.what = "more announced than sent",
     .language = "French",
     .origin = Origin::ShortBody,
     .path = "/short.dmg",
     .message = kFailedFR},
    {.what = "stalled server",
     .language = "French",
     .origin = Origin::Site,
     .path = "/stall.dmg",
     .message = kFailedFR},
    {.what = "connection refused",
     .language = "English",
     .origin = Origin::Refusing,
     .path = "/x.dmg",
     .message = kFailedEN},
    {.what = "not http",
     .language = "French",
     .origin = Origin::Literal,
     .path = "ftp://127.0.0.1/x.dmg",
     .message = kFailedFR},
    {.what = "redirected to another scheme",
     .language = "French",
     .origin = Origin::Site,
     .path = "/redirect/file:///etc/hosts",
     .message = kFailedFR},
};

class DownloadWindowFailure : public DownloadWindow, public ::testing::WithParamInterface<FailureCase> { };

} // namespace

TEST_P(DownloadWindowFailure, FailuresAreReportedAndKeepTheEarlierFile)
{
    const FailureCase& c = GetParam();
    // The raw server announces 5000 bytes, sends 1000 and closes; it and the refusing port exist
    // in every case but serve only their own origin.
    RawServer shortBody("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" +
                        std::string(1000, 'x'));
    RefusingPort refusing;
    std::string link = c.path;
    switch (c.origin) {
    case Origin::Site:
        link = m_server.url(c.path);
        break;
    case Origin::ShortBody:
        link = shortBody.url(c.path);
        break;
    case Origin::Refusing:
        link = refusing.url(c.path);
        break;
    case Origin::Literal:
        break;
    }
    start(c.language);
    // Shortened so the stalled server is given up quickly; TearDown restores 80.
    Download::setStallTimeout(1);
    const std::string target = "Foo-1.2" + fw::textRight(link, 4);
    writeFile(m_folder + "/" + target, "earlier");
    showRecord("Foo", "1.2", link);
    const int beeps = fw::System::beepCount();
    m_messages.clear();

    clickDownload();
    // Waits up to 10 seconds for both the window's close and a failure message.
    ASSERT_TRUE(pumpUntil([&] { return live<class Download>() == nullptr && failures() > 0; }, 10000));
    // A leftover temporary file gets time to go; this wait's result is not checked, the assertions
    // below are.
    pumpUntil([&] { return folderEntries(m_folder) == std::vector<std::string>{target}; });
    processEvents();

    EXPECT_EQ(downloadMessages(), std::vector<std::string>{c.message});
    EXPECT_EQ(readFile(m_folder + "/" + target), "earlier");
    EXPECT_EQ(folderEntries(m_folder), std::vector<std::string>{target}); // no partial file
    EXPECT_EQ(live<class AgentDownload>(), nullptr);
    // A failure does not beep.
    EXPECT_EQ(fw::System::beepCount(), beeps);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindow, DownloadWindowFailure, ::testing::ValuesIn(kFailureCases), NameFromWhat());

namespace {

struct ProgressCase {
    const char* what;
    const char* language;
    const char* path;
    // The progress text expected once the first part has arrived; maximum is the progress bar's
    // maximum.
    std::string line;
    int maximum;
    const char* stage;
};

// Built when the suite is registered, after the program's layers are connected.
const std::vector<ProgressCase>& progressCases()
{
    // FormatSize of the first part, 65536 bytes, begins both progress lines.
    const std::string first = FormatSize(static_cast<int32_t>(kFirstPart));
    static const std::vector<ProgressCase> cases = {
        {.what = "with a length, French",
         .language = "French",
         .path = "/gated.dmg",
         .line = first + " sur " + FormatSize(static_cast<int32_t>(blob().size())),
         .maximum = static_cast<int>(blob().size()),
         .stage = "Téléchargement vers le dossier Downloads Lunavelt ..."},
        {.what = "without a length, English",
         .language = "English",
         .path = "/gated-nolength.dmg",
         .line = first + " sur .00 Bit(s)",
         .maximum = 0,
         .stage = "Downloading in progress towards the folder Downloads Lunavelt..."},
    };
    return cases;
}

class DownloadWindowProgress : public DownloadWindow, public ::testing::WithParamInterface<ProgressCase> { };

} // namespace

TEST_P(DownloadWindowProgress, ProgressShowsBytesAgainstTheTotal)
{
    const ProgressCase& c = GetParam();
    start(c.language);
    m_server.rearm();
    showRecord("Foo", "1.2", m_server.url(c.path));
    clickDownload();
    class Download* window = live<class Download>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->StaticText1->Text(), "Please wait ...");
    // The bar's value reaches exactly 65536 once the gated response has sent its first part and
    // stopped.
    ASSERT_TRUE(pumpUntil([&] { return window->Pb_install->Value() == static_cast<int>(kFirstPart); }));

    EXPECT_EQ(window->ST_Install_Etat->Text(), c.line);
    // A response without a length leaves the maximum at 0.
    EXPECT_EQ(window->Pb_install->Maximum(), c.maximum);
    EXPECT_EQ(window->StaticText1->Text(), c.stage);
    // nothing under the target's name while the body is on its way
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_folder + "/Foo-1.2.dmg")));

    // After release the rest arrives and the file lands whole under its name.
    m_server.release();
    ASSERT_TRUE(pumpUntil([] { return live<class Download>() == nullptr; }));
    EXPECT_TRUE(holdsBlob(readFile(m_folder + "/Foo-1.2.dmg")));
    EXPECT_EQ(failures(), 0);
    QFile::remove(QString::fromStdString(m_folder + "/Foo-1.2.dmg"));
}

INSTANTIATE_TEST_SUITE_P(DownloadWindow, DownloadWindowProgress, ::testing::ValuesIn(progressCases()), NameFromWhat());

TEST_F(DownloadWindow, CatalogueNamesCannotLeaveTheDownloadsFolder)
{
    start("French");
    const std::string link = m_server.url("/file/x/y");
    showRecord("../../escaped/name", "1/../2", link);
    clickDownload();
    ASSERT_TRUE(pumpUntil([] { return live<class Download>() == nullptr; }));

    // The expected name comes from TargetName itself, so this test checks only where the file
    // goes.
    const std::string expected = Download::TargetName("../../escaped/name", "1/../2", link);
    EXPECT_EQ(folderEntries(m_folder), std::vector<std::string>{expected});
    EXPECT_EQ(expected.find('/'), std::string::npos);
    EXPECT_TRUE(holdsBlob(readFile(m_folder + "/" + expected)));
    // nothing beside or above the downloads folder
    EXPECT_EQ(folderEntries(m_base), std::vector<std::string>{"Downloads Lunavelt"});
    // Nothing is made at the path the name's "../.." would reach.
    EXPECT_FALSE(QFileInfo::exists(m_root.path() + "/escaped"));
    EXPECT_EQ(failures(), 0);
}

// The link is named by the catalogue: from a public server's catalogue it may not reach this
// machine or its network; a catalogue served locally names local servers freely.
TEST_F(DownloadWindow, APublicCatalogueLinkMayNotReachTheLocalNetwork)
{
    HttpTestServer site; // the catalogue's server
    struct Case {
        const char* what;
        bool publicCatalogue;
        bool fetched;
    } const cases[] = {
        {"public catalogue, local link", true, false},
        {"local catalogue, local link", false, true},
    };
    // The catalogue's server address is set through the environment and read again before the
    // program starts.
    setenv("LUNAVELT_WEB_SERVER", site.url().c_str(), 1);
    ServerSettings::reload();
    start("French");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For one loop turn, while the guard lives, the catalogue's server counts as public.
        std::optional<PublicTestServers> guard;
        if (c.publicCatalogue)
            guard.emplace(std::initializer_list<const HttpTestServer*>{&site});
        m_messages.clear();
        const int requests = m_server.requests();
        showRecord("Foo", "1.2", m_server.url("/file/foo.dmg"));
        clickDownload();
        // the message of a refusal comes once the window has closed
        ASSERT_TRUE(pumpUntil([&] { return live<class Download>() == nullptr && (c.fetched || failures() > 0); }));
        // Whether the download server got a new request tells whether the link was fetched.
        EXPECT_EQ(m_server.requests() > requests, c.fetched);
        EXPECT_EQ(failures(), c.fetched ? 0 : 1);
        EXPECT_EQ(folderEntries(m_folder).size(), c.fetched ? 1u : 0u);
        // Emptied so the next case starts with no file in the folder.
        for (const std::string& name : folderEntries(m_folder))
            QFile::remove(QString::fromStdString(m_folder + "/" + name));
    }
}

TEST_F(DownloadWindow, WindowThatCannotCreateItsTargetClosesUnseenAndTheNextClickWorks)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> spoil;
        std::function<void(const std::string& folder)> mend;
    };
    // spoil removes the downloads folder and mend makes it again.
    const Case cases[] = {
        {"no downloads folder", [](const std::string& f) { QDir(QString::fromStdString(f)).removeRecursively(); },
         [](const std::string& f) { QDir().mkpath(QString::fromStdString(f)); }},
    };
    start("English");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showRecord("Foo", "1.2", m_server.url("/file/foo.dmg"));
        c.spoil(m_folder);
        m_messages.clear();
        const int requests = m_server.requests();

        // Counts shows while it lives, so a window opened and closed within the click leaves it at
        // 0.
        const ShowCounter shows;
        clickDownload();
        // closed inside its opening: never seen
        EXPECT_EQ(live<class Download>(), nullptr);
        EXPECT_EQ(shows.total(), 0);
        EXPECT_TRUE(pumpUntil([this] { return !downloadMessages().empty(); }));
        // told with the download's own failure text, whatever stopped it
        EXPECT_EQ(downloadMessages(), std::vector<std::string>{kFailedEN});
        // No request reaches the server when the target cannot be made.
        EXPECT_EQ(m_server.requests(), requests);

        c.mend(m_folder);
        // With the folder back, the next click opens a window that completes the download.
        clickDownload();
        ASSERT_NE(live<class Download>(), nullptr);
        ASSERT_TRUE(pumpUntil([] { return live<class Download>() == nullptr; }));
        EXPECT_TRUE(holdsBlob(readFile(m_folder + "/Foo-1.2.dmg")));
        QFile::remove(QString::fromStdString(m_folder + "/Foo-1.2.dmg"));
    }
}

// What the user already has in the downloads folder stays; the new file takes the first free
// name, as a file manager names a copy.
TEST_F(DownloadWindow, ANewFileNeverReplacesOneTheUserHas)
{
    struct Case {
        const char* what;
        std::vector<std::string> files; // already there, each holding its own name
        std::vector<std::string> folders;
        const char* lands;
    };
    // Taken names are skipped in order: with the plain name, " 2" and " 4" taken, the file lands
    // as "Foo-1.2 3.dmg"; a copy's name alone leaves the plain name free.
    const Case cases[] = {
        {"a file of that name", {"Foo-1.2.dmg"}, {}, "Foo-1.2 2.dmg"},
        {"the first free number", {"Foo-1.2.dmg", "Foo-1.2 2.dmg", "Foo-1.2 4.dmg"}, {}, "Foo-1.2 3.dmg"},
        {"a folder of that name", {}, {"Foo-1.2.dmg"}, "Foo-1.2 2.dmg"},
        {"a copy's name alone", {"Foo-1.2 2.dmg"}, {}, "Foo-1.2.dmg"},
    };
    start("French");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an emptied folder.
        QDir(QString::fromStdString(m_folder)).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_folder)));
        for (const std::string& f : c.files)
            writeFile(m_folder + "/" + f, f);
        for (const std::string& f : c.folders)
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_folder + "/" + f)));
        showRecord("Foo", "1.2", m_server.url("/file/foo.dmg"));
        m_messages.clear();

        clickDownload();
        ASSERT_TRUE(pumpUntil([] { return live<class Download>() == nullptr; }));
        EXPECT_EQ(failures(), 0);
        EXPECT_TRUE(holdsBlob(readFile(m_folder + "/" + c.lands)));
        for (const std::string& f : c.files)
            EXPECT_EQ(readFile(m_folder + "/" + f), f);
        for (const std::string& f : c.folders)
            EXPECT_TRUE(QFileInfo(QString::fromStdString(m_folder + "/" + f)).isDir());
        // The existing files and folders plus the new file, sorted, must be all the folder holds.
        std::vector<std::string> expected = c.files;
        expected.insert(expected.end(), c.folders.begin(), c.folders.end());
        expected.push_back(c.lands);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folderEntries(m_folder), expected) << "no temporary file left";
    }
}

namespace {

struct FullFolderCase {
    const char* what;
    const char* language;
    bool readOnly;
    const char* message;
};

const FullFolderCase kFullFolderCases[] = {
    {"full, in French", "French", false, kFailedFR},
    {"full, in English", "English", false, kFailedEN},
    {"read-only", "French", true, kFailedFR},
};

// The small file system outlives the program, which ends in TearDown.
class DownloadWindowFullFolder : public DownloadWindow, public ::testing::WithParamInterface<FullFolderCase> {
protected:
    failing::FullFilesystem m_disk;
};

} // namespace

// A downloads folder that is full, or that cannot be written, fails the download as any other
// failure does, in the same words, and leaves what the user had.
TEST_P(DownloadWindowFullFolder, AFullOrUnwritableFolderIsToldAsAFailedDownload)
{
    const FullFolderCase& c = GetParam();
    const failing::FullFilesystem& disk = m_disk;
    // The test is skipped when no small file system is ready.
    if (!disk.ready())
        GTEST_SKIP() << "mounting a small file system needs root";
    // The downloads folder moves onto the small file system before start writes the settings, so
    // they name it.
    m_base = disk.path();
    m_folder = m_base + "/Downloads Lunavelt";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_folder)));
    // The user's file goes in before the disk is filled, which leaves no room for the download.
    writeFile(m_folder + "/Foo-1.2.dmg", "the user's");
    disk.fill();
    if (c.readOnly) {
        // The read-only case remounts the filled disk read-only, so nothing at all can be written.
        ASSERT_EQ(::mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    start(c.language);
    showRecord("Foo", "1.2", m_server.url("/file/foo.dmg"));
    const int beeps = fw::System::beepCount();

    clickDownload();
    ASSERT_TRUE(pumpUntil([&] { return live<class Download>() == nullptr && failures() > 0; }));
    EXPECT_EQ(downloadMessages(), std::vector<std::string>{c.message});
    // No beep, no notice, and the user's file unchanged.
    EXPECT_EQ(fw::System::beepCount(), beeps);
    EXPECT_EQ(live<class AgentDownload>(), nullptr);
    EXPECT_EQ(readFile(m_folder + "/Foo-1.2.dmg"), "the user's");
    EXPECT_EQ(folderEntries(m_folder), std::vector<std::string>{"Foo-1.2.dmg"}) << "no partial file";
}

INSTANTIATE_TEST_SUITE_P(DownloadWindow, DownloadWindowFullFolder, ::testing::ValuesIn(kFullFolderCases),
                         NameFromWhat());

TEST_F(DownloadWindow, SecondClickRaisesTheRunningWindowAndStartsNothing)
{
    start("French");
    showRecord("Foo", "1.2", m_server.url("/gated.dmg"));
    clickDownload();
    class Download* window = live<class Download>();
    ASSERT_NE(window, nullptr);
    // The first transfer has started once the bar moves.
    ASSERT_TRUE(pumpUntil([&] { return window->Pb_install->Value() > 0; }));

    showRecord("Bar", "9", m_server.url("/file/bar.dmg"));
    // A second click with another record raises the running window, whose title stays Foo's.
    clickDownload();
    EXPECT_EQ(live<class Download>(), window);
    EXPECT_EQ(window->Title(), "Téléchargement de Foo");
    m_server.release();
    ASSERT_TRUE(pumpUntil([] { return live<class Download>() == nullptr; }));
    pumpFor(30); // a second transfer would reach the server meanwhile
    // Only one request reached the server.
    EXPECT_EQ(m_server.requests(), 1);
    EXPECT_EQ(folderEntries(m_folder), std::vector<std::string>{"Foo-1.2.dmg"});
}

TEST_F(DownloadWindow, StopAndCloseEndTheTransferSilentlyWithNoPartialFile)
{
    struct Case {
        const char* what;
        std::function<void(class Download*)> end;
    };
    // Three ways to end: the stop picture's mouse-down, the window's Close menu handler (which
    // must report the item found), and the frame's close box.
    const Case cases[] = {
        {"stop button", [](class Download* w) { EXPECT_FALSE(w->Canvas4->MouseDown(3, 3)); }},
        {"Close item",
         [](class Download* w) {
             bool found = false;
             EXPECT_FALSE(w->handleMenu("FenêtreFermer", found));
             EXPECT_TRUE(found);
         }},
        {"close box", [](class Download* w) { w->frameWidget()->close(); }},
    };
    start("French");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rearms the gated response released by the case before, and puts an earlier
        // file under the target's name.
        m_server.rearm();
        writeFile(m_folder + "/Foo-1.2.dmg", "earlier");
        showRecord("Foo", "1.2", m_server.url("/gated.dmg"));
        m_messages.clear();
        clickDownload();
        class Download* window = live<class Download>();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return window->Pb_install->Value() > 0; }));

        c.end(window);
        // The window is gone as soon as the ending action returns.
        EXPECT_EQ(live<class Download>(), nullptr);
        m_server.release();
        pumpFor(100); // the ended transfer must neither write nor report meanwhile
        EXPECT_EQ(failures(), 0);
        EXPECT_EQ(readFile(m_folder + "/Foo-1.2.dmg"), "earlier");
        EXPECT_EQ(folderEntries(m_folder), std::vector<std::string>{"Foo-1.2.dmg"});
        EXPECT_NE(Mainwin(), nullptr);
        // Ending the download leaves the main window open and visible.
        EXPECT_TRUE(Mainwin()->Visible());
    }
}

TEST_F(DownloadWindow, StopButtonShowsItsHoverPicture)
{
    start("French");
    showRecord("Foo", "1.2", m_server.url("/gated.dmg"));
    clickDownload();
    class Download* window = live<class Download>();
    ASSERT_NE(window, nullptr);
    // The stop picture shows StopDown1Mask, changes to StopDown2Mask while the mouse is over it,
    // and changes back when the mouse leaves.
    EXPECT_EQ(window->Canvas4->Backdrop(), StopDown1Mask());
    window->Canvas4->MouseEnter();
    EXPECT_EQ(window->Canvas4->Backdrop(), StopDown2Mask());
    window->Canvas4->MouseExit();
    EXPECT_EQ(window->Canvas4->Backdrop(), StopDown1Mask());
    EXPECT_EQ(window->Canvas2->Backdrop(), FolderDownloadMask1());
}

TEST_F(DownloadWindow, NoticeClosesOnItsOwnTimeEvenWithoutAFadeOrWhenShownAgain)
{
    start("English");
    fw::Timer::setTimeScale(0.2); // 300 ms on screen
    // With transitions off, the notice has to close without any fade.
    kit::seams::setWindowServerTransitions(false);
    class AgentDownload* notice = AgentDownload();
    notice->Show();
    pumpFor(150); // half its time on screen, then it is shown again
    // Halfway through its time on screen, the interface language changes and the notice is asked
    // to show again.
    Mainwin()->checklangage->setText("French");
    // a second completion brings the same notice forward: same text, same timer
    EXPECT_EQ(AgentDownload(), notice);
    AgentDownload()->Show();
    EXPECT_EQ(notice->Text(), "Finished downloading.");
    // Closes within 2000 ms on its own timer, and no fade is recorded.
    ASSERT_TRUE(pumpUntil([] { return live<class AgentDownload>() == nullptr; }, 2000));
    EXPECT_TRUE(noticeFades(notice).empty());
}

} // namespace
