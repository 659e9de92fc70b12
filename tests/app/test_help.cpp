#include "support/HttpTestServer.h"
#include "support/ProgramFixture.h"
#include "support/ProxyRecorder.h"
#include "support/TestData.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "framework/AddressGuard.h"
#include "framework/HTMLViewer.h"
#include "shell/AboutWindows.h"

#include <httplib.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QStringEncoder>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A help site on 127.0.0.1 with two pages.
class HelpSite {
public:
    HelpSite()
    {
        m_http.handle(
            "/ServicesOnlines/aidelunavelt/Accueilaide.htm", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("<html><body><h1>Accueil de l'aide</h1><a href=\"page2.htm\">suite</a></body></html>",
                                "text/html");
            });
        m_http.handle("/ServicesOnlines/aidelunavelt/page2.htm", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><h1>Deuxieme page</h1></body></html>", "text/html");
        });
    }
    std::string base() const { return m_http.url(); }

private:
    HttpTestServer m_http;
};

class Help : public ProgramFixture {
protected:
    bool waitForText(const char* text)
    {
        return pumpUntil([text] { return aidelunavelt()->HTMLViewer1->PageText().find(text) != std::string::npos; },
                         30000);
    }
    // The value of script on the page shown, run in the program's own world.
    static std::string inspect(fw::HTMLViewer& viewer, const std::string& script)
    {
        bool done = false;
        std::string value;
        viewer.Inspect(script, [&](const fw::String& v) {
            value = v;
            done = true;
        });
        pumpUntil([&] { return done; }, 30000);
        return value;
    }
    // What the engine made of each picture of the page shown, once each has come or failed:
    // "shown<width>" or "refused", in the page's order.
    static std::string picturesSeen(fw::HTMLViewer& viewer)
    {
        std::string seen;
        pumpUntil(
            [&] {
                seen = inspect(viewer,
                               "Array.from(document.images).every(i => i.complete) ? "
                               "Array.from(document.images).map(i => i.naturalWidth ? 'shown' + "
                               "i.naturalWidth : 'refused').join(' ') + '.' : ''");
                return !seen.empty();
            },
            30000);
        return seen;
    }
    // As the user's click on the page's element of that id.
    static void click(fw::HTMLViewer& viewer, const std::string& id)
    {
        inspect(viewer, "document.getElementById('" + id + "').click(); 1");
    }
};

} // namespace

TEST_F(Help, LoadsTheHomePageAndMovesThroughItsHistory)
{
    HelpSite site;
    setenv("LUNAVELT_WEB_SERVER", site.base().c_str(), 1);
    writeSettings({.launchCheck = "update", .language = "English"});
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    EXPECT_EQ(aidelunavelt()->Title(), "Aide Lunavelt") << "the help window is not translated";
    ASSERT_TRUE(waitForText("Accueil de l'aide"));
    EXPECT_EQ(aidelunavelt()->HTMLViewer1->URL(), site.base() + "/ServicesOnlines/aidelunavelt/Accueilaide.htm");

    aidelunavelt()->HTMLViewer1->LoadURL(site.base() + "/ServicesOnlines/aidelunavelt/page2.htm");
    ASSERT_TRUE(waitForText("Deuxieme page"));
    aidelunavelt()->ToolbarHelp1->click(aidelunavelt()->ToolbarHelp1->ToolItem1);
    ASSERT_TRUE(waitForText("Accueil de l'aide"));
    aidelunavelt()->ToolbarHelp1->click(aidelunavelt()->ToolbarHelp1->ToolItem2);
    ASSERT_TRUE(waitForText("Deuxieme page"));

    // shown again while open: same window, same page
    class aidelunavelt* open = aidelunavelt();
    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    EXPECT_EQ(aidelunavelt(), open);
    EXPECT_NE(open->HTMLViewer1->PageText().find("Deuxieme page"), std::string::npos);
}

namespace {

std::string pictureTag(const std::string& src) { return "<img src=\"" + src + "\">"; }

int occurrences(const std::string& text, const std::string& word)
{
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

// A picture of a single colour, as small on the wire as its size allows.
QByteArray monoPng(int width, int height)
{
    QImage img(width, height, QImage::Format_Mono);
    img.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// A GIF whose header names a 1×1 screen while its one frame is `width` × `height`, all of it
// written, in a few kilobytes.
QByteArray gifWiderThanItsScreen(int width, int height)
{
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    gif.append(",\x00\x00\x00\x00", 5);
    gif.append(char(width & 0xff)).append(char(width >> 8)).append(char(height & 0xff)).append(char(height >> 8));
    gif.append('\x00').append('\x02');
    // each code past the first names one pixel more than the last, up to the longest the table holds
    QByteArray data;
    uint32_t bits = 0;
    int held = 0;
    int size = 3;
    int next = 6;
    const auto put = [&](int code) {
        bits |= uint32_t(code) << held;
        for (held += size; held >= 8; held -= 8, bits >>= 8)
            data.append(char(bits & 0xff));
    };
    int64_t left = int64_t(width) * height;
    put(4);
    put(0);
    --left;
    for (int run = 2; left > 0;) {
        const int code = next < 4096 ? next : 4095;
        put(code);
        left -= run;
        if (next < 4096) {
            ++run;
            if (++next == (1 << size) && size < 12)
                ++size;
        }
    }
    put(5);
    if (held > 0)
        data.append(char(bits & 0xff));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size())).append(block);
    }
    gif.append('\x00').append(';');
    return gif;
}

struct PicturePage {
    const char* name;
    std::vector<QByteArray> pictures; // each its own address on the help site
    int shown;
    int refused;
};

void PrintTo(const PicturePage& p, std::ostream* os) { *os << p.name; }

class HelpPictures : public Help, public ::testing::WithParamInterface<PicturePage> { };

} // namespace

// The engine gets a picture only within the caps, read before anything decodes it: its bytes,
// its pixels from its header, and the pixels of the whole page.
TEST_P(HelpPictures, AreGivenToTheEngineWithinTheCaps)
{
    HttpTestServer http;
    std::string page = "<html><body><p>Pictures</p>";
    const std::vector<QByteArray>& pictures = GetParam().pictures;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string path = "/ServicesOnlines/aidelunavelt/p" + std::to_string(i) + ".png";
        http.serve(path, {.reply = Reply::Whole, .body = pictures[i].toStdString(), .type = "image/png"});
        page += pictureTag("p" + std::to_string(i) + ".png");
    }
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole, .body = page + "</body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Pictures") != std::string::npos; },
                          30000));
    const std::string seen = picturesSeen(viewer);
    EXPECT_EQ(occurrences(seen, "shown"), GetParam().shown) << seen;
    EXPECT_EQ(occurrences(seen, "refused"), GetParam().refused) << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, HelpPictures,
    ::testing::Values(PicturePage{"Small", {pngBytes(5, 5)}, 1, 0},
                      PicturePage{"PastTheByteCap", {QByteArray(fw::HTMLViewer::kPictureCap + 1, 'x')}, 0, 1},
                      PicturePage{"PastThePixelCap", {monoPng(4100, 4100)}, 0, 1},
                      PicturePage{"TallWithinThePixelCap", {monoPng(1, 1000000)}, 1, 0},
                      PicturePage{"PastThePagesPixels", std::vector<QByteArray>(5, monoPng(4096, 4000)), 4, 1},
                      PicturePage{"NotAPicture", {QByteArray("<html>not a picture</html>")}, 0, 1},
                      PicturePage{"FrameWiderThanItsScreen", {gifWiderThanItsScreen(8000, 8000)}, 0, 1},
                      PicturePage{"FrameWiderThanItsScreenWithinTheCap", {gifWiderThanItsScreen(40, 30)}, 1, 0}),
    [](const ::testing::TestParamInfo<PicturePage>& info) { return std::string(info.param.name); });

// A page that names far more pictures than it may have gets its counts' worth, a few at a time,
// and is shown: the rest are never asked for.
TEST_F(Help, APageOfManyPicturesIsFetchedWithinItsCounts)
{
    HttpTestServer http;
    std::atomic<int> asked{0};
    std::atomic<int> atOnce{0};
    std::atomic<int> most{0};
    http.handle("/ServicesOnlines/aidelunavelt/p[0-9]+[.]png", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        const int now = ++atOnce;
        for (int m = most; now > m && !most.compare_exchange_weak(m, now);) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --atOnce;
        res.set_content(pngBytes(2, 2).toStdString(), "image/png");
    });
    std::string page = "<html><body><p>Pictures</p>";
    for (int i = 0; i < 300; ++i)
        page += "<img src=\"p" + std::to_string(i) + ".png\">";
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole, .body = page + "</body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Pictures") != std::string::npos; },
                          30000));
    EXPECT_LE(asked, fw::HTMLViewer::kPicturesPerPage + fw::HTMLViewer::kOtherFetchesPerPage);
    EXPECT_LE(most, static_cast<int>(fw::HTMLViewer::kFetchesAtOnce));
}

// An address written otherwise than the engine writes it is shown, fetched once and said
// finished once.
TEST_F(Help, AnAddressInAnyFormIsShownOnce)
{
    HelpSite site;
    setenv("LUNAVELT_WEB_SERVER", site.base().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    ASSERT_TRUE(waitForText("Accueil de l'aide"));
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    int completed = 0;
    viewer.DocumentComplete = [&completed](const fw::String&) { ++completed; };
    viewer.LoadURL(site.base() + "/ServicesOnlines/aidelunavelt/x/../page2.htm");
    EXPECT_TRUE(pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Deuxieme") != std::string::npos; },
                          30000));
    EXPECT_EQ(completed, 1);
}

// The page left for the next one asks for nothing more while that one comes: a public page's
// scripts never run under the guard of the page that follows it.
TEST_F(Help, APageLeftReachesNothingWhileTheNextComes)
{
    HttpTestServer site;
    HttpTestServer local;
    HttpTestServer slow;
    local.handle(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    slow.serve("/slow.htm", {.reply = Reply::Silent, .body = "<html><body>slow</body></html>", .type = "text/html"});
    site.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><head><meta http-equiv=\"refresh\" content=\"0.3;url=" + local.url("/x.htm") +
                    "\"></head><body><p>Public</p><script>setInterval(function () { new Image().src = '" +
                    local.url("/x.png") + "?' + Math.random(); }, 50);</script></body></html>",
                .type = "text/html"});
    const PublicTestServers publicSite{&site};
    setenv("LUNAVELT_WEB_SERVER", site.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(
        pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Public") != std::string::npos; }, 30000));
    viewer.LoadURL(slow.url("/slow.htm"));
    ASSERT_TRUE(pumpUntil([&] { return slow.requests() > 0; }));
    pumpFor(1000); // the left page's refresh and timer would have asked meanwhile
    EXPECT_EQ(local.requests(), 0);
    slow.release();
}

namespace {

// A local server that a public page names in one way or another.
struct Reach {
    const char* name;
    // the page's markup, with LOCAL for the local server's address
    std::string markup;
};

void PrintTo(const Reach& r, std::ostream* os) { *os << r.name; }

class HelpPublicPage : public Help, public ::testing::WithParamInterface<Reach> { };

std::string withLocal(std::string markup, const std::string& local)
{
    for (std::size_t at = markup.find("LOCAL"); at != std::string::npos; at = markup.find("LOCAL", at + local.size()))
        markup.replace(at, 5, local);
    return markup;
}

} // namespace

// The help site stands for the public network here. Whatever its page names on a local server
// (a picture, a style, a frame, a script's request, a redirect, a web socket, a new window)
// reaches nothing there, while the site's own picture comes.
TEST_P(HelpPublicPage, ReachesNothingOnTheLocalMachine)
{
    HttpTestServer site;
    HttpTestServer local;
    local.handle(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(pngBytes(6, 6).toStdString(), "image/png");
    });
    site.serve("/ServicesOnlines/aidelunavelt/own.png",
               {.reply = Reply::Whole, .body = pngBytes(5, 5).toStdString(), .type = "image/png"});
    site.serve("/ServicesOnlines/aidelunavelt/away.png", {.reply = Reply::Redirect, .body = local.url("/away.png")});
    site.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><p>Public</p>" + pictureTag("own.png") +
                    withLocal(GetParam().markup, local.url()) + "</body></html>",
                .type = "text/html"});
    const PublicTestServers publicSite{&site};
    setenv("LUNAVELT_WEB_SERVER", site.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(
        pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Public") != std::string::npos; }, 30000));
    EXPECT_EQ(picturesSeen(viewer).rfind("shown5", 0), 0u);
    pumpFor(300); // what the page's scripts start after it loaded
    EXPECT_EQ(local.requests(), 0);
    EXPECT_EQ(fw::Window::liveInstance(typeid(class aidelunavelt)), aidelunavelt());
}

INSTANTIATE_TEST_SUITE_P(
    Reaches, HelpPublicPage,
    ::testing::Values(Reach{"Picture", "<img src=\"LOCAL/x.png\">"},
                      Reach{"Style", "<link rel=\"stylesheet\" href=\"LOCAL/x.css\">"},
                      Reach{"Frame", "<iframe src=\"LOCAL/x.htm\"></iframe>"},
                      Reach{"Fetch", "<script>fetch('LOCAL/x.json').catch(function () {});</script>"},
                      Reach{"XmlHttpRequest",
                            "<script>var r = new XMLHttpRequest(); r.open('GET', 'LOCAL/x'); r.send();</script>"},
                      Reach{"Redirect", "<img src=\"away.png\">"},
                      Reach{"WebSocket",
                            "<script>try { new WebSocket('LOCAL/ws'.replace('http', 'ws')); } "
                            "catch (e) {}</script>"},
                      Reach{"NewWindow", "<script>window.open('LOCAL/x.htm');</script>"}),
    [](const ::testing::TestParamInfo<Reach>& info) { return std::string(info.param.name); });

namespace {

// A no_proxy value that covers the proxy's own address.
struct Bypass {
    const char* name;
    const char* noProxy;
};

void PrintTo(const Bypass& b, std::ostream* os) { *os << b.name; }

class HelpWithAProxy : public Help {
protected:
    void TearDown() override
    {
        Help::TearDown();
        unsetenv("http_proxy");
        unsetenv("no_proxy");
    }
};

class HelpBesideAProxy : public HelpWithAProxy, public ::testing::WithParamInterface<Bypass> { };

} // namespace

// A proxy variable written without a scheme names an http proxy, as curl reads it: the public
// help page and its picture come through the proxy on this machine.
TEST_F(HelpWithAProxy, ComesThroughAProxyWrittenWithoutAScheme)
{
    HttpTestServer site;
    ProxyRecorder proxy;
    site.serve("/ServicesOnlines/aidelunavelt/own.png",
               {.reply = Reply::Whole, .body = pngBytes(5, 5).toStdString(), .type = "image/png"});
    site.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><p>Public</p>" + pictureTag("own.png") + "</body></html>",
                .type = "text/html"});
    const PublicTestServers publicSite{&site};
    setenv("LUNAVELT_WEB_SERVER", site.url().c_str(), 1);
    setenv("http_proxy", proxy.hostPort().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(
        pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Public") != std::string::npos; }, 30000));
    EXPECT_EQ(picturesSeen(viewer), "shown5.");
    const std::vector<std::string> seen = proxy.take();
    EXPECT_EQ(
        seen,
        (std::vector<std::string>{"GET " + site.url("/ServicesOnlines/aidelunavelt/Accueilaide.htm") + " HTTP/1.1",
                                  "GET " + site.url("/ServicesOnlines/aidelunavelt/own.png") + " HTTP/1.1"}));
    EXPECT_EQ(site.requests(), 2);
}

// With a proxy on this machine that no_proxy covers, what a public page names at the proxy's
// own address and port (a picture, a redirect) is reached directly, so it is judged as any
// direct connection: nothing reaches the proxy.
TEST_P(HelpBesideAProxy, APublicPageNeverReachesTheProxyDirectly)
{
    HttpTestServer site;
    HttpTestServer proxy;
    proxy.handle(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(pngBytes(6, 6).toStdString(), "image/png");
    });
    site.serve("/ServicesOnlines/aidelunavelt/own.png",
               {.reply = Reply::Whole, .body = pngBytes(5, 5).toStdString(), .type = "image/png"});
    site.serve("/ServicesOnlines/aidelunavelt/away.png", {.reply = Reply::Redirect, .body = proxy.url("/away.png")});
    site.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><p>Public</p>" + pictureTag("own.png") + pictureTag(proxy.url("/x.png")) +
                    pictureTag("away.png") + "</body></html>",
                .type = "text/html"});
    const PublicTestServers publicSite{&site};
    setenv("LUNAVELT_WEB_SERVER", site.url().c_str(), 1);
    setenv("http_proxy", proxy.url().c_str(), 1);
    setenv("no_proxy", GetParam().noProxy, 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(
        pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Public") != std::string::npos; }, 30000));
    EXPECT_EQ(picturesSeen(viewer), "shown5 refused refused.");
    EXPECT_EQ(proxy.requests(), 0);
}

INSTANTIATE_TEST_SUITE_P(NoProxy, HelpBesideAProxy,
                         ::testing::Values(Bypass{"LocalhostAndLoopback", "localhost,127.0.0.1"}, Bypass{"Star", "*"}),
                         [](const ::testing::TestParamInfo<Bypass>& info) { return std::string(info.param.name); });

namespace {

// What the maker's page holds, with OWN for the maker's site and PUBLIC for a site that stands
// for the public network. Each site has frame.htm, naming a picture and a style on a local
// server, and style.css, naming a local picture; the maker's moved.htm redirects to the public
// frame. The maker's site is on 127.0.0.1 and set so: its own documents may reach local servers.
struct MakersPage {
    const char* name;
    std::string markup;
    bool reachesLocal;
};

void PrintTo(const MakersPage& p, std::ostream* os) { *os << p.name; }

class HelpMakersPage : public Help, public ::testing::WithParamInterface<MakersPage> { };

std::string replaced(std::string text, const std::string& word, const std::string& by)
{
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
        text.replace(at, word.size(), by);
    return text;
}

} // namespace

// A request is judged by the document that makes it: the maker's own frame reaches the local
// server; a public frame inside the maker's page does not, nor public content shown under the
// maker's own address, nor the maker's page once it took a public style in.
TEST_P(HelpMakersPage, IsJudgedByTheDocumentThatAsks)
{
    HttpTestServer maker;
    HttpTestServer pub;
    HttpTestServer local;
    local.handle(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(pngBytes(6, 6).toStdString(), "image/png");
    });
    const std::string frame = "<html><body><p>Frame</p><img src=\"" + local.url("/x.png") +
        "\"><link rel=\"stylesheet\" href=\"" + local.url("/x.css") + "\"></body></html>";
    const std::string style = "body { background: url(" + local.url("/y.png") + "); }";
    for (HttpTestServer* site : {&maker, &pub}) {
        site->serve("/frame.htm", {.reply = Reply::Whole, .body = frame, .type = "text/html"});
        site->serve("/style.css", {.reply = Reply::Whole, .body = style, .type = "text/css"});
    }
    maker.serve("/moved.htm", {.reply = Reply::Redirect, .body = pub.url("/frame.htm")});
    const std::string markup = replaced(replaced(GetParam().markup, "OWN", maker.url()), "PUBLIC", pub.url());
    maker.serve(
        "/ServicesOnlines/aidelunavelt/Accueilaide.htm",
        {.reply = Reply::Whole, .body = "<html><body><p>Maker</p>" + markup + "</body></html>", .type = "text/html"});
    const PublicTestServers publicSite{&pub};
    setenv("LUNAVELT_WEB_SERVER", maker.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    // the page's load ends after its frames' and styles', and theirs after what they name
    ASSERT_TRUE(
        pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Maker") != std::string::npos; }, 30000));
    EXPECT_EQ(local.requests() > 0, GetParam().reachesLocal) << local.requests();
}

INSTANTIATE_TEST_SUITE_P(
    Documents, HelpMakersPage,
    ::testing::Values(MakersPage{"OwnFrame", "<iframe src=\"OWN/frame.htm\"></iframe>", true},
                      MakersPage{"OwnStyle", "<link rel=\"stylesheet\" href=\"OWN/style.css\">", true},
                      MakersPage{"PublicFrame", "<iframe src=\"PUBLIC/frame.htm\"></iframe>", false},
                      MakersPage{"OwnAddressMovedToAPublicFrame", "<iframe src=\"OWN/moved.htm\"></iframe>", false},
                      MakersPage{"PublicStyle", "<link rel=\"stylesheet\" href=\"PUBLIC/style.css\">", false}),
    [](const ::testing::TestParamInfo<MakersPage>& info) { return std::string(info.param.name); });

// A public page left by Précédent goes on asking while the maker's page comes back: it asks
// as itself, not as the maker's page.
TEST_F(Help, APublicPageLeftByPrecedentReachesNothingLocal)
{
    HttpTestServer maker;
    HttpTestServer pub;
    HttpTestServer local;
    local.handle(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    maker.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
                {.reply = Reply::Whole,
                 .body = "<html><body><p>Maker</p><a href=\"" + pub.url("/p.htm") + "\">public</a></body></html>",
                 .type = "text/html"});
    pub.serve("/p.htm",
              {.reply = Reply::Whole,
               .body = "<html><body><p>Public</p><script>setInterval(function () { new Image().src = '" +
                   local.url("/x.png") +
                   "?' + Math.random(); }, 5);"
                   "addEventListener('pagehide', function () { fetch('" +
                   local.url("/gone") + "', {keepalive: true}).catch(function () {}); });</script></body></html>",
               .type = "text/html"});
    const PublicTestServers publicSite{&pub};
    setenv("LUNAVELT_WEB_SERVER", maker.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Maker"));
    viewer.LoadURL(pub.url("/p.htm"), true);
    ASSERT_TRUE(waitForText("Public"));
    aidelunavelt()->ToolbarHelp1->click(aidelunavelt()->ToolbarHelp1->ToolItem1);
    ASSERT_TRUE(
        pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Maker") != std::string::npos; }, 30000));
    EXPECT_EQ(local.requests(), 0);
}

// The help trusts the maker's server as it is set: a host name is a public server, even one
// that this machine resolves to itself, so nothing of its page reaches a local address.
TEST_F(Help, TrustsTheMakersServerAsSetNotByItsAddress)
{
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    bool loopback = false;
    if (::getaddrinfo(host, nullptr, &hints, &found) == 0) {
        loopback = true;
        for (const addrinfo* a = found; a; a = a->ai_next)
            loopback =
                loopback && (ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr) >> 24) == 127;
        ::freeaddrinfo(found);
    }
    if (!loopback || fw::AddressGuard::namesLocalServer(std::string("http://") + host))
        GTEST_SKIP() << "this machine's name does not resolve to loopback alone";

    HttpTestServer maker;
    HttpTestServer local;
    local.handle(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    maker.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
                {.reply = Reply::Whole,
                 .body = "<html><body><p>Maker</p><img src=\"" + local.url("/x.png") + "\"></body></html>",
                 .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", ("http://" + std::string(host) + ":" + std::to_string(maker.port())).c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    int completed = 0;
    viewer.DocumentComplete = [&completed](const fw::String&) { ++completed; };
    ASSERT_TRUE(pumpUntil([&] { return completed == 1 && viewer.PageShown(); }, 30000));
    EXPECT_EQ(maker.requests(), 0);
    EXPECT_EQ(local.requests(), 0);
    EXPECT_EQ(viewer.PageText(), "");
}

namespace {

// Says whether anyone opened the FIFO for reading; a reader held in open() is let go at once.
class FifoWatch {
public:
    explicit FifoWatch(const QString& path)
        : m_path(path.toStdString())
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~FifoWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    std::atomic<bool> opened{false};

private:
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

// Whatever form a picture's address takes, a local picture never shows, and a FIFO named there
// is never opened.
TEST_F(Help, APageNeverReachesTheFileSystem)
{
    const QString dir = m_root.path() + "/cwd";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QImage(QSize(40, 40), QImage::Format_RGB32).save(dir + "/local.png"));
    const QString fifo = dir + "/fifo.png";
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    FifoWatch watch(fifo);
    const QString wasHere = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));

    HttpTestServer http;
    const std::string page = "<html><body><p>Pictures</p>" + pictureTag(dir.toStdString() + "/local.png") +
        pictureTag("local.png") + pictureTag("file://" + dir.toStdString() + "/local.png") +
        pictureTag("file://" + fifo.toStdString()) + pictureTag("fifo.png") + "<iframe src=\"file://" +
        fifo.toStdString() + "\"></iframe></body></html>";
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole, .body = page, .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Pictures") != std::string::npos; },
                          30000));
    EXPECT_EQ(occurrences(picturesSeen(viewer), "shown"), 0);
    EXPECT_FALSE(watch.opened);
    QDir::setCurrent(wasHere);
}

// A link of the page opens its page in the viewer, which keeps it in its history.
TEST_F(Help, ALinkOfThePageGoesIntoTheHistory)
{
    HttpTestServer http;
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><h1>Accueil de l'aide</h1><a id=\"next\" href=\"page2.htm\">suite</a>"
                        "</body></html>",
                .type = "text/html"});
    http.serve(
        "/ServicesOnlines/aidelunavelt/page2.htm",
        {.reply = Reply::Whole, .body = "<html><body><h1>Deuxieme page</h1></body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Accueil de l'aide"));
    click(viewer, "next");
    ASSERT_TRUE(waitForText("Deuxieme page"));
    EXPECT_EQ(viewer.URL(), http.url("/ServicesOnlines/aidelunavelt/page2.htm"));
    EXPECT_TRUE(viewer.CanGoBack());
    EXPECT_FALSE(viewer.CanGoForward());
}

// The Edit menu's Select All and Copy act on the help page while the viewer has the focus.
TEST_F(Help, TheEditMenuCopiesThePageWhileTheViewerHasTheFocus)
{
    HelpSite site;
    setenv("LUNAVELT_WEB_SERVER", site.base().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    ASSERT_TRUE(waitForText("Accueil de l'aide"));
    QApplication::clipboard()->clear();
    aidelunavelt()->HTMLViewer1->SetFocus();
    ASSERT_TRUE(pumpUntil([] { return aidelunavelt()->HTMLViewer1->hasFocus(); }));
    fw::Application::instance()->dispatchMenu("EditSelectAll");
    fw::Application::instance()->dispatchMenu("EditCopy");
    EXPECT_TRUE(pumpUntil([] { return QApplication::clipboard()->text().contains("Accueil de l'aide"); }))
        << QApplication::clipboard()->text().toStdString();
}

namespace {

struct FailingRenderer {
    const char* name;
    bool afterLoad; // else while the page still waits for a picture
    int signal; // SIGSTOP: busy; SIGKILL: ended; 0: running a loop that never ends
};

void PrintTo(const FailingRenderer& p, std::ostream* os) { *os << p.name; }

class HelpFailingRenderer : public Help, public ::testing::WithParamInterface<FailingRenderer> {
protected:
    void SetUp() override
    {
        Help::SetUp();
        // short; while loading, long enough for a renderer that starts among others on a loaded
        // machine
        fw::HTMLViewer::SetEngineLimits({.busyMs = 1000, .loadingBusyMs = 2500});
    }
    void TearDown() override
    {
        fw::HTMLViewer::SetEngineLimits({});
        Help::TearDown();
    }
};

} // namespace

// A renderer that stays busy or ends, while its page loads or at any time it is shown, leaves
// the view empty; the viewer says the page finished once, and the next page is shown by a
// fresh renderer. The window answers throughout.
TEST_P(HelpFailingRenderer, EmptiesTheViewAndTheNextPageIsShown)
{
    HttpTestServer http;
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><h1>Accueil de l'aide</h1><img src=\"" +
                    std::string(GetParam().afterLoad ? "" : "slow.png") + "\"></body></html>",
                .type = "text/html"});
    http.serve("/ServicesOnlines/aidelunavelt/slow.png", {.reply = Reply::Silent, .body = "", .type = "image/png"});
    http.serve(
        "/ServicesOnlines/aidelunavelt/page2.htm",
        {.reply = Reply::Whole, .body = "<html><body><h1>Deuxieme page</h1></body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    int completed = 0;
    viewer.DocumentComplete = [&completed](const fw::String&) { ++completed; };
    if (GetParam().afterLoad)
        ASSERT_TRUE(waitForText("Accueil de l'aide"));
    else
        ASSERT_TRUE(pumpUntil(
            [&] { return viewer.rendererPid() > 0 && http.requests("/ServicesOnlines/aidelunavelt/slow.png") > 0; },
            30000));
    const int64_t pid = viewer.rendererPid();
    if (GetParam().signal != 0)
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), GetParam().signal), 0);
    else
        viewer.Inspect("for (;;) { }", [](const fw::String&) {});
    EXPECT_TRUE(pumpUntil([&] { return completed == 1 && viewer.PageShown() && viewer.PageText().empty(); }, 30000))
        << completed << viewer.PageShown() << viewer.PageText();
    EXPECT_TRUE(pumpUntil([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; })) << "the renderer is left";

    viewer.LoadURL(http.url("/ServicesOnlines/aidelunavelt/page2.htm"));
    EXPECT_TRUE(waitForText("Deuxieme page"));
    EXPECT_EQ(completed, 2);
    http.release();
}

INSTANTIATE_TEST_SUITE_P(Renderers, HelpFailingRenderer,
                         ::testing::Values(FailingRenderer{"BusyWhileLoading", false, SIGSTOP},
                                           FailingRenderer{"EndedWhileLoading", false, SIGKILL},
                                           FailingRenderer{"BusyAfterTheLoad", true, SIGSTOP},
                                           FailingRenderer{"EndedAfterTheLoad", true, SIGKILL},
                                           FailingRenderer{"LoopingAfterTheLoad", true, 0}),
                         [](const ::testing::TestParamInfo<FailingRenderer>& info) {
                             return std::string(info.param.name);
                         });

// Ctrl+Q quits while the help page holds its renderer busy.
TEST_F(Help, CtrlQQuitsWhileAPageHoldsItsRenderer)
{
    HttpTestServer http;
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole, .body = "<html><body>busy</body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    QWidget* window = aidelunavelt()->frameWidget();
    window->activateWindow();
    fw::HTMLViewer* viewer = aidelunavelt()->HTMLViewer1.get();
    ASSERT_TRUE(waitForText("busy"));
    const pid_t renderer = static_cast<pid_t>(viewer->rendererPid());
    ASSERT_EQ(::kill(renderer, SIGSTOP), 0);
    viewer->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return viewer->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    pumpUntil([this] { return !m_quits.empty(); });
    EXPECT_EQ(m_quits, std::vector<int>{0});
    EXPECT_EQ(fw::Window::liveInstance(typeid(class aidelunavelt)), nullptr);
    ::kill(renderer, SIGCONT);
}

namespace {

// A help site that answers any page or picture, and counts each address as it reached it,
// decoded.
class AnySite {
public:
    AnySite()
    {
        m_http.handle(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string target = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.target)).toStdString();
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                ++m_asked[target];
            }
            if (req.path.ends_with(".png"))
                res.set_content(pngBytes(5, 5).toStdString(), "image/png");
            else
                res.set_content(page(req.path), "text/html");
        });
    }
    std::string url(const std::string& path = {}) const { return m_http.url(path); }
    int asked(const std::string& target) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_asked.find(target);
        return it == m_asked.end() ? 0 : it->second;
    }
    std::function<std::string(const std::string& path)> page;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_asked;
    HttpTestServer m_http;
};

const std::string kHelpFolder = "/ServicesOnlines/aidelunavelt/";

// An address as a page writes it (WHOLE for the site's own http://127.0.0.1:port), and what
// the site must be asked, decoded.
struct AddressForm {
    const char* name;
    std::string link;
    std::string linkAsked;
    std::string picture;
    std::string pictureAsked;
};

void PrintTo(const AddressForm& a, std::ostream* os) { *os << a.name; }

class HelpAddressForm : public Help, public ::testing::WithParamInterface<AddressForm> { };

} // namespace

// However a page writes a link or a picture, the address it names is asked once a visit, the
// page it names is shown, and the history goes back to the page before and forth to it.
TEST_P(HelpAddressForm, IsFetchedOnceShownAndKeptInTheHistory)
{
    const AddressForm& form = GetParam();
    AnySite site;
    const auto whole = [&](std::string s) {
        if (s.starts_with("WHOLE"))
            s.replace(0, 5, site.url());
        return s;
    };
    site.page = [&](const std::string& path) {
        if (path == kHelpFolder + "Accueilaide.htm")
            return "<html><body><h1>Accueil</h1><a id=\"go\" href=\"" + whole(form.link) + "\">go</a><img src=\"" +
                whole(form.picture) + "\"></body></html>";
        return std::string("<html><body><h1>Arrivee</h1></body></html>");
    };
    setenv("LUNAVELT_WEB_SERVER", site.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Accueil"));
    EXPECT_EQ(picturesSeen(viewer), "shown5.");
    EXPECT_EQ(site.asked(form.pictureAsked), 1);

    click(viewer, "go");
    ASSERT_TRUE(waitForText("Arrivee"));
    EXPECT_EQ(site.asked(form.linkAsked), 1);
    EXPECT_TRUE(viewer.CanGoBack());
    viewer.GoBack();
    ASSERT_TRUE(waitForText("Accueil"));
    EXPECT_TRUE(viewer.CanGoForward());
    viewer.GoForward();
    ASSERT_TRUE(waitForText("Arrivee"));
    EXPECT_EQ(site.asked(form.linkAsked), 2);
    EXPECT_EQ(site.asked(kHelpFolder + "Accueilaide.htm"), 2);
}

INSTANTIATE_TEST_SUITE_P(Forms, HelpAddressForm,
                         ::testing::Values(AddressForm{.name = "Relative",
                                                       .link = "page2.htm",
                                                       .linkAsked = kHelpFolder + "page2.htm",
                                                       .picture = "p.png",
                                                       .pictureAsked = kHelpFolder + "p.png"},
                                           AddressForm{.name = "FromTheRoot",
                                                       .link = "/autre/page2.htm",
                                                       .linkAsked = "/autre/page2.htm",
                                                       .picture = "/autre/p.png",
                                                       .pictureAsked = "/autre/p.png"},
                                           AddressForm{.name = "Whole",
                                                       .link = "WHOLE/autre/page2.htm",
                                                       .linkAsked = "/autre/page2.htm",
                                                       .picture = "WHOLE/autre/p.png",
                                                       .pictureAsked = "/autre/p.png"},
                                           AddressForm{.name = "Space",
                                                       .link = "a b.htm",
                                                       .linkAsked = kHelpFolder + "a b.htm",
                                                       .picture = "a b.png",
                                                       .pictureAsked = kHelpFolder + "a b.png"},
                                           AddressForm{.name = "EscapedSpace",
                                                       .link = "c%20d.htm",
                                                       .linkAsked = kHelpFolder + "c d.htm",
                                                       .picture = "c%20d.png",
                                                       .pictureAsked = kHelpFolder + "c d.png"},
                                           AddressForm{.name = "SpaceInTheQuery",
                                                       .link = "page2.htm?q=1 2",
                                                       .linkAsked = kHelpFolder + "page2.htm?q=1 2",
                                                       .picture = "p.png?q=1 2",
                                                       .pictureAsked = kHelpFolder + "p.png?q=1 2"},
                                           AddressForm{.name = "Quotes",
                                                       .link = "page2.htm?q='x'&r=&quot;y&quot;",
                                                       .linkAsked = kHelpFolder + "page2.htm?q='x'&r=\"y\"",
                                                       .picture = "p.png?q='x'",
                                                       .pictureAsked = kHelpFolder + "p.png?q='x'"},
                                           AddressForm{.name = "NonAscii",
                                                       .link = "\xE2\x82\xAC.htm",
                                                       .linkAsked = kHelpFolder + "\xE2\x82\xAC.htm",
                                                       .picture = "\xC3\xA9t\xC3\xA9.png",
                                                       .pictureAsked = kHelpFolder + "\xC3\xA9t\xC3\xA9.png"},
                                           AddressForm{.name = "EscapedNonAscii",
                                                       .link = "%E2%82%AC.htm",
                                                       .linkAsked = kHelpFolder + "\xE2\x82\xAC.htm",
                                                       .picture = "%C3%A9t%C3%A9.png",
                                                       .pictureAsked = kHelpFolder + "\xC3\xA9t\xC3\xA9.png"},
                                           AddressForm{.name = "Fragment",
                                                       .link = "page2.htm#suite",
                                                       .linkAsked = kHelpFolder + "page2.htm",
                                                       .picture = "p.png#x",
                                                       .pictureAsked = kHelpFolder + "p.png"}),
                         [](const ::testing::TestParamInfo<AddressForm>& info) {
                             return std::string(info.param.name);
                         });

// A redirected page is shown at the address it ended at: its pictures come from there.
TEST_F(Help, ARedirectedPagesPicturesComeFromWhereItEnded)
{
    HttpTestServer http;
    http.serve(kHelpFolder + "Accueilaide.htm", {.reply = Reply::Redirect, .body = http.url("/guide/index.htm")});
    http.serve("/guide/index.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><h1>Guide</h1><img src=\"p.png\"></body></html>",
                .type = "text/html"});
    http.serve("/guide/p.png", {.reply = Reply::Whole, .body = pngBytes(5, 5).toStdString(), .type = "image/png"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Guide"));
    EXPECT_EQ(picturesSeen(viewer), "shown5.");
    EXPECT_EQ(viewer.URL(), http.url("/guide/index.htm"));
}

namespace {

struct AskingPage {
    const char* name;
    std::string body;
};

void PrintTo(const AskingPage& p, std::ostream* os) { *os << p.name; }

class HelpAskingPage : public Help, public ::testing::WithParamInterface<AskingPage> { };

} // namespace

// Whatever a page asks of the user, no window comes up: the page is shown, the next one too,
// and the program quits at once.
TEST_P(HelpAskingPage, OpensNoWindow)
{
    HttpTestServer http;
    http.serve(kHelpFolder + "Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><h1>Accueil</h1>" + GetParam().body + "</body></html>",
                .type = "text/html"});
    http.serve(kHelpFolder + "page2.htm",
               {.reply = Reply::Whole, .body = "<html><body><h1>Deuxieme</h1></body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();
    const auto windows = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            n += top->isVisible() ? 1 : 0;
        return n;
    };

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Accueil"));
    const int shown = windows();
    // what the page reacts to: a click anywhere on it
    click(viewer, "field");
    inspect(viewer, "document.body.click(); 1");
    viewer.LoadURL(http.url(kHelpFolder + "page2.htm"));
    ASSERT_TRUE(waitForText("Deuxieme"));
    EXPECT_EQ(windows(), shown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, HelpAskingPage,
    ::testing::Values(AskingPage{"Alert", "<script>alert('a'); for (;;) alert('b');</script><i id=\"field\"></i>"},
                      AskingPage{"Confirm", "<script>while (confirm('c')) {}</script><i id=\"field\"></i>"},
                      AskingPage{"Prompt", "<script>prompt('p', 'd');</script><i id=\"field\"></i>"},
                      AskingPage{"Print", "<script>print();</script><i id=\"field\"></i>"},
                      AskingPage{
                          "BeforeUnload",
                          "<script>onbeforeunload = function (e) { e.preventDefault(); return 'stay'; };</script>"
                          "<i id=\"field\"></i>"},
                      AskingPage{"AlertOnClick", "<button id=\"field\" onclick=\"alert('x')\">b</button>"},
                      AskingPage{"Colour", "<input id=\"field\" type=\"color\">"},
                      AskingPage{"File", "<input id=\"field\" type=\"file\">"}),
    [](const ::testing::TestParamInfo<AskingPage>& info) { return std::string(info.param.name); });

namespace {

struct PictureSource {
    const char* name;
    std::string markup; // PNG for a picture served as image/png, SVG as image/svg+xml
    int shown;
    bool utf16 = false; // the page written in UTF-16, with its byte order mark
    std::string lead = {}; // before the page's first tag
    std::string type = "text/html";
    bool mark = true; // the UTF-16 page begins with its byte order mark
};

void PrintTo(const PictureSource& p, std::ostream* os) { *os << p.name; }

class HelpPictureSource : public Help, public ::testing::WithParamInterface<PictureSource> { };

const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\" height=\"5\"><rect width=\"5\" "
                         "height=\"5\"/></svg>";

} // namespace

// Only pictures the program fetched and checked reach the engine: none written into the page,
// and no vector picture, which no cap holds.
TEST_P(HelpPictureSource, IsShownOnlyWhenFetched)
{
    HttpTestServer http;
    http.serve(kHelpFolder + "p.png",
               {.reply = Reply::Whole, .body = pngBytes(5, 5).toStdString(), .type = "image/png"});
    http.serve(kHelpFolder + "p.svg", {.reply = Reply::Whole, .body = kSvg, .type = "image/svg+xml"});
    http.serve(kHelpFolder + "svg.png", {.reply = Reply::Whole, .body = kSvg, .type = "image/png"});
    std::string page = GetParam().lead + "<html><body><h1>Pictures</h1>" + GetParam().markup + "</body></html>";
    if (GetParam().utf16) {
        QStringEncoder encode(QStringConverter::Utf16LE,
                              GetParam().mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        page = QByteArray(encode(QString::fromStdString(page))).toStdString();
    }
    http.serve(kHelpFolder + "Accueilaide.htm", {.reply = Reply::Whole, .body = page, .type = GetParam().type});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Pictures"));
    const std::string seen = picturesSeen(viewer);
    EXPECT_EQ(occurrences(seen, "shown"), GetParam().shown) << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, HelpPictureSource,
    ::testing::Values(
        PictureSource{"Fetched", "<img src=\"p.png\">", 1},
        PictureSource{"Data", "<img src=\"data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() + "\">", 0},
        PictureSource{"Svg", "<img src=\"p.svg\">", 0}, PictureSource{"SvgCalledPng", "<img src=\"svg.png\">", 0},
        PictureSource{"SvgDataUse",
                      "<img src=\"data:image/svg+xml," +
                          QUrl::toPercentEncoding(QString::fromStdString(kSvg)).toStdString() + "\">",
                      0},
        PictureSource{"FetchedInUtf16", "<img src=\"p.png\">", 1, true},
        PictureSource{"DataInUtf16",
                      "<img src=\"data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() + "\">", 0, true},
        // comments the parser closes sooner than at the first "-->"
        PictureSource{"DataAfterAnEmptyComment",
                      "<img src=\"data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() + "\"><!-- -->", 0,
                      false, "<!-->"},
        PictureSource{"DataAfterAShortComment",
                      "<img src=\"data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() + "\"><!-- -->", 0,
                      false, "<!--->"},
        PictureSource{"DataAfterABangClosedComment",
                      "<img src=\"data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() + "\"><!-- -->", 0,
                      false, "<!-- c --!>"},
        PictureSource{"DataAfterACommentEndInAnotherCharset",
                      "<img src=\"data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() + "\">", 0, false,
                      "<!--\x1b$B-->x\x1b(B-->", "text/html; charset=iso-2022-jp"},
        PictureSource{"DataAfterACommentEndInAnotherCharsetsAlias",
                      "<img src=\"data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() + "\">", 0, false,
                      "<!--\x1b$B-->x\x1b(B-->", "text/html; charset=\"csISO2022JP\""},
        // labels of UTF-16 that only the standard's table names, and one it does not name
        PictureSource{"FetchedInUcs2WithoutAMark", "<img src=\"p.png\">", 1, true, "", "text/html; charset=ucs-2",
                      false},
        PictureSource{"DataInUcs2WithoutAMark",
                      "<img src=\"data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() + "\">", 0, true,
                      "", "text/html; charset=unicode", false},
        PictureSource{"DataInUtf7",
                      "+ADw-img src=+ACI-data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() +
                          "+ACI-+AD4-",
                      0, false, "", "text/html; charset=UTF-7"}),
    [](const ::testing::TestParamInfo<PictureSource>& info) { return std::string(info.param.name); });

// A page of many frames, of any source, holds a few of them in all.
struct FrameSource {
    const char* name;
    std::string frame; // written 40 times, "#" by its number
    bool framed; // some of them show "framed"
};

class HelpFrames : public Help, public ::testing::WithParamInterface<FrameSource> { };

TEST_P(HelpFrames, AreFewInAll)
{
    HttpTestServer http;
    http.handle(kHelpFolder + "f[0-9]+[.]htm", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>framed</body></html>", "text/html");
    });
    std::string page = "<html><body><h1>Frames</h1>";
    for (int i = 0; i < 40; ++i) {
        std::string frame = GetParam().frame;
        const std::size_t mark = frame.find('#');
        if (mark != std::string::npos)
            frame.replace(mark, 1, std::to_string(i));
        page += frame;
    }
    http.serve(kHelpFolder + "Accueilaide.htm",
               {.reply = Reply::Whole, .body = page + "</body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(
        pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("Frames") != std::string::npos; }, 30000));
    const std::string frames = inspect(viewer,
                                       "(function count(w) { let n = w.length; for (let i = 0; i < w.length; ++i) n += "
                                       "count(w[i]); return n; })(window)");
    const std::string framed =
        inspect(viewer,
                "(function count(w) { let n = 0; for (let i = 0; i < w.length; ++i) { try { if "
                "(w[i].document.body.textContent == 'framed') ++n; } catch (e) { } n += count(w[i]); } "
                "return n; })(window)");
    EXPECT_LE(std::stoi(frames), 16);
    if (GetParam().framed) {
        EXPECT_GT(std::stoi(framed), 0);
    }
    EXPECT_LE(std::stoi(framed), 16);
    EXPECT_LE(http.requests() - 1, 16);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, HelpFrames,
    ::testing::Values(
        FrameSource{"Fetched", "<iframe src=\"f#.htm\"></iframe>", true},
        FrameSource{"Written", "<IFRAME srcdoc=\"framed\"></IFRAME>", false},
        FrameSource{"WrittenWithin",
                    "<iframe\nsrcdoc=\"<iframe srcdoc='<iframe></iframe><iframe></iframe>'></iframe>"
                    "<iframe srcdoc='<iframe></iframe>'></iframe>\"></iframe>",
                    false},
        FrameSource{"Empty", "<iframe/></iframe>", false},
        FrameSource{"Data", "<iframe src=\"data:text/html,framed\"></iframe>", false},
        // a frame's tag renamed keeps what it holds as text
        FrameSource{"HoldingFrameTags", "<iframe src=\"f#.htm\"><iframe src=\"f#.htm\"></iframe>", true},
        // an end tag that leaves a drawing for the page around it
        FrameSource{"WrittenPastAPicturesEnd", "<svg></p><iframe srcdoc=\"framed\"></iframe></svg>", false},
        FrameSource{"WrittenPastAPicturesBreak", "<svg></br><iframe srcdoc=\"framed\"></iframe></svg>", false}),
    [](const ::testing::TestParamInfo<FrameSource>& info) { return std::string(info.param.name); });

// A frame set that gumbo leaves out (after an <isindex>, which it still makes a form of) is
// counted as the engine makes it.
TEST_F(Help, AFrameSetAfterAnIsindexHoldsFewFrames)
{
    HttpTestServer http;
    http.handle(kHelpFolder + "f[0-9]+[.]htm", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>framed</body></html>", "text/html");
    });
    std::string page = "<isindex><frameset>";
    for (int i = 0; i < 40; ++i)
        page += "<frame src=\"f" + std::to_string(i) + ".htm\">";
    http.serve(kHelpFolder + "Accueilaide.htm", {.reply = Reply::Whole, .body = page, .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(pumpUntil([&] { return viewer.PageShown(); }, 30000));
    EXPECT_LE(std::stoi(inspect(viewer, "window.length")), 16);
    EXPECT_LE(http.requests() - 1, 16);
}

namespace {

// A frame's document as its server types it: only HTML and styles reach the engine, and HTML is
// read in the encoding its type, else its <meta>, names.
struct FrameDocument {
    const char* name;
    std::string type;
    std::string body;
    std::string seen; // the frame's pictures and text, "" when the frame shows nothing
};

void PrintTo(const FrameDocument& f, std::ostream* os) { *os << f.name; }

class HelpFrameDocument : public Help, public ::testing::WithParamInterface<FrameDocument> { };

const std::string kDataPicture = "<img src=\"data:image/png;base64," + pngBytes(5, 5).toBase64().toStdString() + "\">";

} // namespace

TEST_P(HelpFrameDocument, IsShownOnlyAsHtml)
{
    HttpTestServer http;
    http.serve(kHelpFolder + "f.htm", {.reply = Reply::Whole, .body = GetParam().body, .type = GetParam().type});
    http.serve(kHelpFolder + "Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><h1>Frame</h1><iframe src=\"f.htm\"></iframe></body></html>",
                .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(pumpUntil([&] { return viewer.PageShown() && http.requests(kHelpFolder + "f.htm") > 0; }, 30000));
    const std::string seen = inspect(viewer,
                                     "(function() { try { const d = window[0].document; "
                                     "return Array.from(d.images).filter(i => i.naturalWidth).length + "
                                     "(d.body ? d.body.textContent : ''); } catch (e) { return ''; } })()");
    EXPECT_EQ(seen == "0" ? "" : seen, GetParam().seen);
    // nothing of it was written anywhere in the program's home
    QStringList files;
    for (QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("Contenu du cadre"))
            files << file.fileName();
    }
    EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Types, HelpFrameDocument,
    ::testing::Values(
        FrameDocument{"Koi8rByItsMeta", "text/html",
                      "<meta\tcharset=koi8-r><p>\xF0\xD2\xC9\xD7\xC5\xD4</p>" + kDataPicture, "0Привет"},
        FrameDocument{"Xsl", "text/xsl",
                      "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + kDataPicture +
                          "<svg xmlns=\"http://www.w3.org/2000/svg\"><use href=\"#r\"/></svg></body></html>",
                      ""},
        FrameDocument{"OctetStream", "application/octet-stream", "Contenu du cadre " + std::string(60000, 'x'), ""},
        FrameDocument{"Zip", "application/zip", "PK\x03\x04 Contenu du cadre " + std::string(60000, 'x'), ""}),
    [](const ::testing::TestParamInfo<FrameDocument>& info) { return std::string(info.param.name); });

namespace {

// What comes before the doctype, as the parser reads it: the page keeps the mode it was served
// in, and its policy.
struct LeadIn {
    const char* name;
    std::string lead;
};

void PrintTo(const LeadIn& l, std::ostream* os) { *os << l.name; }

class HelpLeadIn : public Help, public ::testing::WithParamInterface<LeadIn> { };

} // namespace

TEST_P(HelpLeadIn, KeepsTheModeAndThePolicy)
{
    HttpTestServer http;
    http.serve(kHelpFolder + "Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = GetParam().lead + "<!DOCTYPE html><html><body><h1>Mode</h1>" + kDataPicture +
                    "<a id=\"l\" href=\"/aide/srcdocs/index.htm\">srcdoc</a></body></html>",
                .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Mode"));
    EXPECT_EQ(inspect(viewer, "document.compatMode"), "CSS1Compat");
    EXPECT_EQ(picturesSeen(viewer), "refused.");
    // the word is a frame's attribute nowhere here: text and addresses keep it
    EXPECT_EQ(inspect(viewer,
                      "document.getElementById('l').getAttribute('href') + ' ' + "
                      "document.getElementById('l').textContent"),
              "/aide/srcdocs/index.htm srcdoc");
}

INSTANTIATE_TEST_SUITE_P(Comments, HelpLeadIn,
                         ::testing::Values(LeadIn{"BogusComment", "<!x>"}, LeadIn{"EmptyBogusComment", "<!>"},
                                           LeadIn{"EndTagOfNoName", "</1>"}),
                         [](const ::testing::TestParamInfo<LeadIn>& info) { return std::string(info.param.name); });

// A page's endless animations stop once it has loaded, in its frames too, however the page
// marks them; the page stays shown.
struct Motion {
    const char* name;
    std::string page; // the body, with the keyframes "turn"
    std::string frame; // f.htm, when the page frames it
};

class HelpAnimations : public Help, public ::testing::WithParamInterface<Motion> { };

TEST_P(HelpAnimations, StopOnceThePageHasLoaded)
{
    const std::string turn = "<style>@keyframes turn { to { transform: rotate(360deg) } } i { display: inline-block } "
                             "</style>";
    HttpTestServer http;
    http.serve(kHelpFolder + "Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><h1>Aide</h1>" + turn + GetParam().page + "</body></html>",
                .type = "text/html"});
    http.serve(kHelpFolder + "f.htm", {.reply = Reply::Whole, .body = turn + GetParam().frame, .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Aide"));
    std::string running;
    EXPECT_TRUE(pumpUntil(
        [&] {
            running = inspect(viewer,
                              "[window, ...Array.from(frames)].map(w => w.document.getAnimations().length + "
                              "Array.from(w.document.querySelectorAll('svg')).filter(s => !s.animationsPaused())"
                              ".length).join(' ')");
            return running.find_first_not_of("0 ") == std::string::npos;
        },
        30000))
        << running;
    EXPECT_NE(viewer.PageText().find("x"), std::string::npos) << viewer.PageText();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HelpAnimations,
    ::testing::Values(Motion{"InAStyleSheet", "<style>i { animation: turn 1s linear infinite }</style><i>x</i>", ""},
                      Motion{"ImportantAndNamedById",
                             "<style>body #a { animation: turn 1s infinite !important }</style><i id=a>x</i>", ""},
                      Motion{"ImportantInALayer",
                             "<style>@layer page { i { animation: turn 1s infinite !important } }</style><i>x</i>", ""},
                      Motion{"ImportantInItsOwnStyle", "<i style=\"animation: turn 1s infinite !important\">x</i>", ""},
                      Motion{"InAFrame", "<p>x</p><iframe src=\"f.htm\"></iframe>",
                             "<style>i { animation: turn 1s infinite }</style><i>y</i>"},
                      Motion{"OfAPicture",
                             "<p>x</p><svg width=20 height=20><rect width=5 height=5><animate attributeName=x "
                             "from=0 to=15 dur=1s repeatCount=indefinite /></rect></svg>",
                             ""}),
    [](const ::testing::TestParamInfo<Motion>& info) { return std::string(info.param.name); });

// A page that moves to the next by itself, and that one to the next, stops after a few moves,
// each taking the place of the last in the history.
TEST_F(Help, ARefreshChainStops)
{
    HttpTestServer http;
    std::atomic<int> loads{0};
    http.handle("/chain/r[0-9]+[.]htm", [&](const httplib::Request& req, httplib::Response& res) {
        ++loads;
        const int n = std::stoi(req.path.substr(8));
        res.set_content("<html><head><meta http-equiv=\"refresh\" content=\"0;url=r" + std::to_string(n + 1) +
                            ".htm\"></head><body>r" + std::to_string(n) + "</body></html>",
                        "text/html");
    });
    HelpSite site;
    setenv("LUNAVELT_WEB_SERVER", site.base().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Accueil de l'aide"));
    viewer.LoadURL(http.url("/chain/r0.htm"));
    const std::string last = "r" + std::to_string(fw::HTMLViewer::kMovesInARow);
    ASSERT_TRUE(waitForText(last.c_str()));
    pumpFor(500); // the last page's refresh would be under way meanwhile
    EXPECT_EQ(loads, fw::HTMLViewer::kMovesInARow + 1);
    EXPECT_EQ(viewer.PageText(), last);
    viewer.GoBack();
    EXPECT_TRUE(waitForText("Accueil de l'aide"));
}

// A link to be saved rather than shown leaves nothing on disc.
// Sound, video and web fonts, which the program would decode with no cap, are never asked for.
TEST_F(Help, AsksForNoSoundVideoOrFont)
{
    HttpTestServer http;
    http.serve(kHelpFolder + "Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><head><style>@font-face{font-family:f;src:url(f.woff)}h1{font-family:f}</style>"
                        "</head><body><h1>Accueil</h1><video src=\"v.webm\" autoplay></video>"
                        "<audio src=\"a.ogg\" autoplay></audio><img src=\"p.png\"></body></html>",
                .type = "text/html"});
    for (const char* name : {"f.woff", "v.webm", "a.ogg"})
        http.serve(kHelpFolder + name, {.reply = Reply::Whole, .body = "x", .type = "application/octet-stream"});
    http.serve(kHelpFolder + "p.png",
               {.reply = Reply::Whole, .body = pngBytes(5, 5).toStdString(), .type = "image/png"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    ASSERT_TRUE(waitForText("Accueil"));
    ASSERT_TRUE(pumpUntil([&] { return http.requests(kHelpFolder + "p.png") > 0; }));
    ASSERT_TRUE(pumpUntil([] { return aidelunavelt()->HTMLViewer1->PageShown(); }));
    for (const char* name : {"f.woff", "v.webm", "a.ogg"})
        EXPECT_EQ(http.requests(kHelpFolder + name), 0) << name;
}

TEST_F(Help, ADownloadLeavesNothingOnDisc)
{
    HttpTestServer http;
    http.serve(kHelpFolder + "Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body><h1>Accueil</h1><a id=\"save\" href=\"big.bin\" download>save</a></body></html>",
                .type = "text/html"});
    http.serve(kHelpFolder + "big.bin",
               {.reply = Reply::Whole, .body = std::string(1024 * 1024, 'x'), .type = "application/octet-stream"});
    http.serve(kHelpFolder + "page2.htm",
               {.reply = Reply::Whole, .body = "<html><body><h1>Deuxieme</h1></body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(waitForText("Accueil"));
    click(viewer, "save");
    EXPECT_TRUE(pumpUntil([&] { return http.requests(kHelpFolder + "big.bin") > 0; })) << "no download asked";
    viewer.LoadURL(http.url(kHelpFolder + "page2.htm"));
    ASSERT_TRUE(waitForText("Deuxieme"));
    // any part of the body, under any name, anywhere in the program's home
    QStringList files;
    for (QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.size() > 0 && file.read(64) == QByteArray(64, 'x'))
            files << file.fileName();
    }
    EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
}

namespace {
// Every variable of the environment, in order.
std::vector<std::string> environment()
{
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e)
        all.emplace_back(*e);
    std::sort(all.begin(), all.end());
    return all;
}
} // namespace

// The engine's variables were set by the web plug-in as the first page came, beside the threads
// already running (fonts, the bus, the plug-in's own open, picture decodes): setenv beside a
// getenv may crash. They are settled as the program starts; the engine only reads them.
TEST_F(Help, TheEngineStartsOnTheEnvironmentAsSettled)
{
    HelpSite site;
    setenv("LUNAVELT_WEB_SERVER", site.base().c_str(), 1);
    writeSettings({.launchCheck = "update", .language = "English"});
    startProgram();
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    ASSERT_NE(flags, nullptr);
    EXPECT_NE(std::string(flags).find("--host-resolver-rules="), std::string::npos) << flags;
    const std::vector<std::string> settled = environment();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    ASSERT_TRUE(waitForText("Accueil de l'aide"));
    const std::vector<std::string> after = environment();
    std::vector<std::string> changed;
    std::set_symmetric_difference(settled.begin(), settled.end(), after.begin(), after.end(),
                                  std::back_inserter(changed));
    EXPECT_EQ(changed, std::vector<std::string>());
}
