#include "support/HttpTestServer.h"
#include "support/ProgramFixture.h"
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
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTest>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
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
        return pumpUntil([text] { return aidelunavelt()->HTMLViewer1->PageText().find(text) != std::string::npos; });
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

// What a picture of the page did, written into the page by its own handlers: the viewer's
// plain text then says which pictures the engine was given.
std::string pictureTag(const std::string& src)
{
    return "<img src=\"" + src +
        "\" onload=\"document.body.append(' shown' + this.naturalWidth)\""
        " onerror=\"document.body.append(' refused')\">";
}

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
    EXPECT_EQ(occurrences(viewer.PageText(), "shown"), GetParam().shown) << viewer.PageText();
    EXPECT_EQ(occurrences(viewer.PageText(), "refused"), GetParam().refused) << viewer.PageText();
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, HelpPictures,
    ::testing::Values(PicturePage{"Small", {pngBytes(5, 5)}, 1, 0},
                      PicturePage{"PastTheByteCap", {QByteArray(fw::HTMLViewer::kPictureCap + 1, 'x')}, 0, 1},
                      PicturePage{"PastThePixelCap", {monoPng(4100, 4100)}, 0, 1},
                      PicturePage{"TallWithinThePixelCap", {monoPng(1, 1000000)}, 1, 0},
                      PicturePage{"PastThePagesPixels", std::vector<QByteArray>(5, monoPng(4096, 4000)), 4, 1},
                      PicturePage{"NotAPicture", {QByteArray("<html>not a picture</html>")}, 0, 1}),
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
                .body = "<html><body><p>Public</p><script>setInterval(function () { new Image().src = '" +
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
    pumpFor(1000); // the left page's timer would ask for a picture twenty times meanwhile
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
        pumpUntil([&] { return viewer.PageShown() && viewer.PageText().find("shown5") != std::string::npos; }, 30000))
        << viewer.PageText();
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
    EXPECT_EQ(occurrences(viewer.PageText(), "shown"), 0) << viewer.PageText();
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
                        "<script>addEventListener('load', function () { setTimeout(function () { "
                        "document.getElementById('next').click(); }, 100); });</script></body></html>",
                .type = "text/html"});
    http.serve(
        "/ServicesOnlines/aidelunavelt/page2.htm",
        {.reply = Reply::Whole, .body = "<html><body><h1>Deuxieme page</h1></body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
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

struct FailingPage {
    const char* name;
    std::string body;
    bool killRenderer; // the test ends the renderer while the page loads
};

void PrintTo(const FailingPage& p, std::ostream* os) { *os << p.name; }

class HelpFailingPage : public Help, public ::testing::WithParamInterface<FailingPage> { };

} // namespace

// A renderer that stays busy, or ends, fails its page: the viewer says it finished, shows an
// empty page, and the next page is shown by a fresh renderer. The window answers throughout.
TEST_P(HelpFailingPage, EndsAndTheNextPageIsShown)
{
    HttpTestServer http;
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole, .body = GetParam().body, .type = "text/html"});
    http.serve(
        "/ServicesOnlines/aidelunavelt/page2.htm",
        {.reply = Reply::Whole, .body = "<html><body><h1>Deuxieme page</h1></body></html>", .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    int completed = 0;
    viewer.DocumentComplete = [&completed](const fw::String&) { ++completed; };
    if (GetParam().killRenderer) {
        ASSERT_TRUE(pumpUntil([&] { return viewer.rendererPid() > 0; }, 30000));
        ::kill(static_cast<pid_t>(viewer.rendererPid()), SIGKILL);
    }
    ASSERT_TRUE(pumpUntil([&] { return completed == 1 && viewer.PageShown(); }, 30000));
    EXPECT_EQ(viewer.PageText(), "");

    viewer.LoadURL(http.url("/ServicesOnlines/aidelunavelt/page2.htm"));
    // a fresh renderer starts first
    EXPECT_TRUE(pumpUntil([&] { return viewer.PageText().find("Deuxieme page") != std::string::npos; }, 30000));
    EXPECT_EQ(completed, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HelpFailingPage,
    ::testing::Values(
        FailingPage{"ScriptThatNeverEnds", "<html><body>busy<script>for (;;) {}</script></body></html>", false},
        FailingPage{"RendererEnded",
                    "<html><body>slow<img src=\"never.png\"><script>for (;;) {}</script></body></html>", true}),
    [](const ::testing::TestParamInfo<FailingPage>& info) { return std::string(info.param.name); });

// Ctrl+Q quits while the help page holds its renderer busy.
TEST_F(Help, CtrlQQuitsWhileAPageHoldsItsRenderer)
{
    HttpTestServer http;
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = "<html><body>busy<script>for (;;) {}</script></body></html>",
                .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    QWidget* window = aidelunavelt()->frameWidget();
    window->activateWindow();
    fw::HTMLViewer* viewer = aidelunavelt()->HTMLViewer1.get();
    ASSERT_TRUE(pumpUntil([&] { return viewer->rendererPid() > 0; }, 30000));
    viewer->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return viewer->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    pumpUntil([this] { return !m_quits.empty(); });
    EXPECT_EQ(m_quits, std::vector<int>{0});
    EXPECT_EQ(fw::Window::liveInstance(typeid(class aidelunavelt)), nullptr);
}
