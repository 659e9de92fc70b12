/*
 * Tests the screenshot viewer window against a local HTTP server. ShotSite serves two small pages,
 * one chunked page without a length and one large page with a length. The fixture writes settings
 * and a two-record catalogue whose screenshot links point at that server, then starts the program.
 * The tests check that the button reuses an open viewer, that only web addresses load, that the
 * title is set once from the language, that the progress bar follows load reports, and where
 * controls sit after a resize.
 */
#include "support/HttpTestServer.h"
#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "catalogue/ShowScreen.h"

#include <httplib.h>

#include <QMainWindow>
#include <QWidget>

#include <string>
#include <thread>
#include <vector>

namespace {

// TitleCase points at these two, so they must live for the whole run.
const std::string kFrench = bytesOf({.launchCheck = "update", .language = "French"});
const std::string kEnglish = bytesOf({.launchCheck = "update", .language = "English"});

// Screenshot pages on 127.0.0.1: two small pages, one sent in chunks without a length,
// and one large page with a length.
class ShotSite {
public:
    ShotSite()
    {
        for (const char* name : {"alpha", "beta"}) {
            m_http.handle(std::string("/") + name + ".htm", [name](const httplib::Request&, httplib::Response& res) {
                res.set_content(std::string("<html><body>Capture de ") + name + "</body></html>", "text/html");
            });
        }
        m_http.handle("/chunked.htm", [](const httplib::Request&, httplib::Response& res) {
            // The first call (offset 0) sends about 20000 bytes, and the next call ends the body.
            // No length is ever announced, so the viewer cannot report a percentage.
            res.set_chunked_content_provider("text/html", [](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    const std::string part = "<html><body>en morceaux " + std::string(20000, ' ') + "</body></html>";
                    sink.write(part.data(), part.size());
                } else {
                    sink.done();
                }
                return true;
            });
        });
        m_http.handle("/large.htm", [](const httplib::Request&, httplib::Response& res) {
            // The large page is sent with a known length, so it can report 0 to 100.
            res.set_content("<html><body>grande page" + std::string(400000, ' ') + "</body></html>", "text/html");
        });
    }
    std::string url(const std::string& path) const { return m_http.url(path); }

private:
    HttpTestServer m_http;
};

// Each record has fields f0 to f17, and the screenshot link goes in f14. The other values are
// fixed.
std::string recordXml(const std::string& name, const std::string& screenLink)
{
    const std::string values[18] = {"Universal",     "Jeux",     "https://example.org/get.dmg",
                                    "English",       "Français", "none",
                                    "non",           "oui",      "oui",
                                    "non",           "3",        "x",
                                    "Mac OS X 10.4", "Aucune",   screenLink,
                                    "1 Mo",          "1.0",      "https://example.org/"};
    std::string out = "<key>" + name + "</key><dict>";
    for (int i = 0; i < 18; ++i)
        out += "<key>f" + std::to_string(i) + "</key><string>" + values[i] + "</string>";
    return out + "</dict>";
}

// Whether a window of type T is currently live.
template <class T> bool isLive() { return fw::Window::liveInstance(typeid(T)) != nullptr; }

class ScreenshotViewer : public ProgramFixture {
protected:
    void start(const std::string& settings)
    {
        writeSettings(settings);
        writeCatalogue("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
                       recordXml("Alpha", m_site.url("/alpha.htm")) + recordXml("Beta", m_site.url("/beta.htm")) +
                       "\n</dict>\n</plist>\n");
        startProgram();
    }

    // What a screenshot button does with the displayed record.
    void pressScreenshotButton() { showScreenshot(Mainwin()->ScreenText); }

    // A page counts as loaded only once its text is shown and the progress bar is hidden again.
    bool waitForPage(const std::string& text)
    {
        return pumpUntil([&] {
            return ShowScreen()->HTMLViewer1->PageText().find(text) != std::string::npos &&
                !ShowScreen()->ProgressBar1->Visible();
        });
    }

    ShotSite m_site;
};

} // namespace

TEST_F(ScreenshotViewer, ButtonReusesTheOpenViewerWithTheNewAddress)
{
    start(kFrench);
    selectRecord("Alpha");
    pressScreenshotButton();
    // Kept to check that the second press reuses this same window.
    class ShowScreen* viewer = ShowScreen();
    EXPECT_TRUE(viewer->Visible());
    EXPECT_EQ(viewer->NameText->Text(), "Alpha");
    EXPECT_EQ(viewer->HTMLViewer1->URL(), m_site.url("/alpha.htm"));
    // Loading has begun, so the bar shows.
    EXPECT_TRUE(viewer->ProgressBar1->Visible());
    ASSERT_TRUE(waitForPage("Capture de alpha"));

    selectRecord("Beta");
    pressScreenshotButton();
    EXPECT_EQ(ShowScreen(), viewer);
    EXPECT_EQ(viewer->HTMLViewer1->URL(), m_site.url("/beta.htm"));
    ASSERT_TRUE(waitForPage("Capture de beta"));
    // the heading was read once, when the window opened
    EXPECT_EQ(viewer->NameText->Text(), "Alpha");

    bool found = false;
    // The close command is found and returns false, and afterwards no viewer is live.
    EXPECT_FALSE(viewer->handleMenu("FenêtreFermer", found));
    EXPECT_TRUE(found);
    EXPECT_FALSE(isLive<class ShowScreen>());
    processEvents(); // the closed viewer's deferred delete
    pressScreenshotButton();
    // A new window reads its heading from the record selected now, Beta.
    EXPECT_EQ(ShowScreen()->NameText->Text(), "Beta");
    ASSERT_TRUE(waitForPage("Capture de beta"));
}

TEST_F(ScreenshotViewer, LoadsOnlyWebAddresses)
{
    start(kFrench);
    selectRecord("Alpha");
    pressScreenshotButton();
    ASSERT_TRUE(waitForPage("Capture de alpha"));
    const std::string shown = m_site.url("/alpha.htm");

    // Other schemes, a missing scheme or host, plain words and an empty string. Each one must
    // leave the current page and the hidden bar as they were.
    const char* refused[] = {
        "file:///etc/passwd", "ftp://127.0.0.1/alpha.htm", "javascript:alert(1)",       "Aucun", "",
        "/alpha.htm",         "http:///alpha.htm",         "mailto:someone@example.org"};
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        showScreenshot(address);
        EXPECT_EQ(ShowScreen()->HTMLViewer1->URL(), shown);
        EXPECT_FALSE(ShowScreen()->ProgressBar1->Visible());
        pumpFor(20); // a refused address must not replace the page meanwhile
        EXPECT_NE(ShowScreen()->HTMLViewer1->PageText().find("Capture de alpha"), std::string::npos);
    }

    // the scheme's letter case does not matter
    std::string upper = m_site.url("/beta.htm");
    // Replaces the first four characters, "http", with "HTTP".
    upper.replace(0, 4, "HTTP");
    showScreenshot(upper);
    ASSERT_TRUE(waitForPage("Capture de beta"));
}

// settings points at kFrench or kEnglish. switchTo is the language typed into checklangage after
// the viewer opens.
struct TitleCase {
    const char* language;
    const std::string* settings;
    const char* title;
    const char* switchTo;
};

class ScreenshotViewerTitle : public ScreenshotViewer, public ::testing::WithParamInterface<TitleCase> { };

TEST_P(ScreenshotViewerTitle, FollowsTheLanguageOnceWhenOpened)
{
    start(*GetParam().settings);
    pressScreenshotButton();
    EXPECT_EQ(ShowScreen()->Title(), GetParam().title);
    // a later switch does not relabel the open viewer
    Mainwin()->checklangage->setText(GetParam().switchTo);
    pressScreenshotButton();
    EXPECT_EQ(ShowScreen()->Title(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenshotViewerTitle,
                         ::testing::Values(TitleCase{"French", &kFrench, "Capture d'écran", "English"},
                                           TitleCase{"English", &kEnglish, "Screenshot", "French"}),
                         [](const ::testing::TestParamInfo<TitleCase>& info) {
                             // Cases are named after their language.
                             return std::string(info.param.language);
                         });

TEST_F(ScreenshotViewer, ProgressBarFollowsTheViewersReports)
{
    start(kFrench);
    pressScreenshotButton();
    class ShowScreen* viewer = ShowScreen();
    struct Seen {
        int percent, maximum, value;
        bool visible;
    };
    std::vector<Seen> seen;
    // The original handler runs first, so each entry records the bar as the viewer left it after
    // that report.
    auto inner = viewer->HTMLViewer1->DocumentProgressChanged;
    viewer->HTMLViewer1->DocumentProgressChanged = [&](const fw::String& url, int32_t p) {
        inner(url, p);
        seen.push_back(
            {p, viewer->ProgressBar1->Maximum(), viewer->ProgressBar1->Value(), viewer->ProgressBar1->Visible()});
    };

    // no length announced: the bar turns indeterminate
    showScreenshot(m_site.url("/chunked.htm"));
    ASSERT_TRUE(waitForPage("en morceaux"));
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        // A report of -1 means no length is known. Maximum 0 keeps the bar indeterminate and
        // visible.
        EXPECT_EQ(s.percent, -1);
        EXPECT_EQ(s.maximum, 0);
        EXPECT_TRUE(s.visible);
    }

    // a new document starts at 0 and stays indeterminate until its own first report
    seen.clear();
    showScreenshot(m_site.url("/large.htm"));
    EXPECT_TRUE(viewer->ProgressBar1->Visible());
    EXPECT_EQ(viewer->ProgressBar1->Value(), 0);
    EXPECT_EQ(viewer->ProgressBar1->Maximum(), 0);
    ASSERT_TRUE(waitForPage("grande page"));
    ASSERT_FALSE(seen.empty());
    // Starting at -1 lets the first report pass. After that the percentages may not fall, each
    // equals the bar's value against a maximum of 100, and the last is 100.
    int last = -1;
    for (const Seen& s : seen) {
        EXPECT_EQ(s.maximum, 100);
        EXPECT_EQ(s.value, s.percent);
        EXPECT_GE(s.percent, last);
        last = s.percent;
    }
    EXPECT_EQ(last, 100);
    EXPECT_FALSE(viewer->ProgressBar1->Visible());
}

TEST_F(ScreenshotViewer, ResizingKeepsTheAnchoredEdges)
{
    start(kFrench);
    pressScreenshotButton();
    class ShowScreen* viewer = ShowScreen();
    processEvents();
    // The content size once the viewer has laid out.
    EXPECT_EQ(viewer->contentWidget()->width(), 570);
    EXPECT_EQ(viewer->contentWidget()->height(), 476);
    QMainWindow* frame = viewer->frameWidget();
    frame->resize(frame->width() + 100, frame->height() + 50);
    // The resize is handled through events, so the test pumps until HTMLViewer1 has grown by the
    // 100 pixels added, from 570 to 670.
    ASSERT_TRUE(pumpUntil([viewer] { return viewer->HTMLViewer1->Width() == 670; })) << "the controls follow the size";
    EXPECT_EQ(viewer->NameText->Left(), 425);
    EXPECT_EQ(viewer->NameText->Top(), 7);
    EXPECT_EQ(viewer->HTMLViewer1->Width(), 670);
    EXPECT_EQ(viewer->HTMLViewer1->Height(), 472);
    // The separators stretch by the same 100. The fixed values that follow hold the controls
    // anchored to the top-left corner.
    EXPECT_EQ(viewer->Separator1->Width(), 690);
    EXPECT_EQ(viewer->Separator1->Top(), 27);
    EXPECT_EQ(viewer->Separator2->Width(), 690);
    EXPECT_EQ(viewer->Separator2->Top(), 508);
    EXPECT_EQ(viewer->ProgressBar1->Left(), 8);
    EXPECT_EQ(viewer->ProgressBar1->Top(), 9);
}
