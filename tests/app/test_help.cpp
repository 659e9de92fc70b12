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
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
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

QByteArray png(int side) { return pngBytes(side, side); }

} // namespace

// A page names a local picture, a picture of its site, one past the cap and one over another
// scheme: only the site's own small picture is fetched and shown, no local file is read, and
// no temporary file stays.
TEST_F(Help, APageGetsItsPicturesOverTheWebOnlyAndWithinTheCap)
{
    const QString tmp = m_root.path() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tmp));
    setenv("TMPDIR", tmp.toUtf8().constData(), 1);
    const QString local = m_root.path() + "/local.png";
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png(7));
    }
    std::atomic<int> bigAsked{0};
    HttpTestServer http;
    const std::string page = "<html><body><p>Pictures</p><img src=\"file://" + local.toStdString() +
        "\"><img src=\"pic.png\"><img src=\"/big.png\"><img src=\"ftp://127.0.0.1/x.png\">"
        "</body></html>";
    http.handle("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
                [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    const QByteArray small = png(5);
    http.handle("/ServicesOnlines/aidelunavelt/pic.png", [small](const httplib::Request&, httplib::Response& res) {
        res.set_content(small.toStdString(), "image/png");
    });
    http.handle("/big.png", [&bigAsked](const httplib::Request&, httplib::Response& res) {
        ++bigAsked;
        res.set_content(std::string(fw::HTMLViewer::kPictureCap + 1, 'x'), "image/png");
    });
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    writeSettings({.launchCheck = "update", .language = "English"});
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    ASSERT_TRUE(waitForText("Pictures"));
    auto* browser = static_cast<QTextBrowser*>(aidelunavelt()->HTMLViewer1->widget());
    QTextDocument* doc = browser->document();
    const QUrl pic(QString::fromStdString(http.url("/ServicesOnlines/aidelunavelt/pic.png")));
    ASSERT_TRUE(pumpUntil([&] { return doc->resource(QTextDocument::ImageResource, pic).value<QImage>().width() == 5; },
                          10000));
    ASSERT_TRUE(pumpUntil([&] { return bigAsked > 0 && QDir(tmp).isEmpty(); }, 10000));

    // a placeholder of a pixel answers both
    const QVariant fromDisk = doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local));
    EXPECT_LE(fromDisk.value<QImage>().width(), 1);
    EXPECT_TRUE(fromDisk.value<QByteArray>().isEmpty());
    const QUrl big(QString::fromStdString(http.url("/big.png")));
    EXPECT_LE(doc->resource(QTextDocument::ImageResource, big).value<QImage>().width(), 1);
    EXPECT_TRUE(QDir(tmp).isEmpty()) << QDir(tmp).entryList().join(' ').toStdString();
    unsetenv("TMPDIR");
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

int greenPixels(QTextDocument* doc)
{
    QImage shot(doc->size().toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        QPainter painter(&shot);
        doc->drawContents(&painter);
    }
    int green = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            green += shot.pixel(x, y) == qRgb(0, 255, 0);
    return green;
}

} // namespace

// Whatever form a picture's address takes, the viewer answers it from what it fetched:
// a local picture named by path, by a name relative to the working folder or as a file:
// address never shows, and a FIFO named there is never opened.
TEST_F(Help, APageNeverReachesTheFileSystem)
{
    const QString dir = m_root.path() + "/cwd";
    ASSERT_TRUE(QDir().mkpath(dir));
    {
        QImage green(40, 40, QImage::Format_RGB32);
        green.fill(Qt::green);
        ASSERT_TRUE(green.save(dir + "/local.png"));
    }
    const QString fifo = dir + "/fifo.png";
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    FifoWatch watch(fifo);
    const QString wasHere = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));

    HttpTestServer http;
    const std::string page = "<html><body><p>Pictures</p><img src=\"" + dir.toStdString() + "/local.png\">" +
        "<img src=\"local.png\"><img src=\"file://" + dir.toStdString() + "/local.png\">" + "<img src=\"" +
        fifo.toStdString() + "\"><img src=\"fifo.png\"></body></html>";
    http.handle("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
                [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    ASSERT_TRUE(waitForText("Pictures"));
    auto* browser = static_cast<QTextBrowser*>(aidelunavelt()->HTMLViewer1->widget());
    EXPECT_EQ(greenPixels(browser->document()), 0);
    // the window still answers
    EXPECT_TRUE(pumpUntil([] { return true; }));
    EXPECT_FALSE(watch.opened);
    QDir::setCurrent(wasHere);
}

// The help site stands for the public network here: the pictures its page names on another
// local server are never asked for, while its own are.
TEST_F(Help, APublicPageCannotReachTheLocalMachine)
{
    std::atomic<int> localAsked{0};
    std::atomic<int> ownAsked{0};
    HttpTestServer site;
    HttpTestServer local;
    local.handle("/x.png", [&localAsked](const httplib::Request&, httplib::Response& res) {
        ++localAsked;
        res.set_content(png(6).toStdString(), "image/png");
    });
    const std::string page =
        "<html><body><p>Pictures</p><img src=\"" + local.url("/x.png") + "\"><img src=\"own.png\"></body></html>";
    site.handle("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
                [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    site.handle("/ServicesOnlines/aidelunavelt/own.png", [&ownAsked](const httplib::Request&, httplib::Response& res) {
        ++ownAsked;
        res.set_content(png(5).toStdString(), "image/png");
    });
    const PublicTestServers publicSite{&site};
    setenv("LUNAVELT_WEB_SERVER", site.url().c_str(), 1);
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    ASSERT_TRUE(waitForText("Pictures"));
    auto* browser = static_cast<QTextBrowser*>(aidelunavelt()->HTMLViewer1->widget());
    greenPixels(browser->document()); // lays the page out: its pictures are asked for
    EXPECT_TRUE(pumpUntil([&] { return ownAsked > 0; }));
    EXPECT_EQ(localAsked, 0);
}

namespace {

struct TallPage {
    const char* name;
    std::string html;
    std::string startsWith; // as plain text
};

void PrintTo(const TallPage& p, std::ostream* os) { *os << p.name; }

class HelpTallPage : public Help, public ::testing::WithParamInterface<TallPage> { };

} // namespace

// A help page too tall or too long to lay out at once is shown within the viewer's bounds.
TEST_P(HelpTallPage, IsShownWithinTheBounds)
{
    HttpTestServer http;
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole, .body = GetParam().html, .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    writeSettings({.launchCheck = "update", .language = "English"});
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    fw::HTMLViewer& viewer = *aidelunavelt()->HTMLViewer1;
    ASSERT_TRUE(pumpUntil([&] { return !viewer.PageText().empty() && viewer.PageShown(); }, 30000));
    const QTextDocument* doc = static_cast<QTextBrowser*>(viewer.widget())->document();
    EXPECT_LT(doc->size().height(), fw::HtmlBounds::page().maxHeightPx);
    EXPECT_EQ(viewer.PageText().substr(0, 5), GetParam().startsWith);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HelpTallPage,
    ::testing::Values(
        TallPage{"LinesAtTheLargestFont",
                 "<pre style=\"font-size:96px;line-height:4\">" + repeat("W\n", 20000) + "</pre>", "W\nW\nW"},
        TallPage{"TwoMegabytesOfWords", repeat("lorem ipsum dolor sit amet ", 2 * 1024 * 1024 / 27 - 1), "lorem"}),
    [](const ::testing::TestParamInfo<TallPage>& info) { return std::string(info.param.name); });

// The window takes Ctrl+Q while a long page is still being shown, and what is left of the page
// goes with the window.
TEST_F(Help, CtrlQQuitsWhileALongPageIsShown)
{
    HttpTestServer http;
    http.serve("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
               {.reply = Reply::Whole,
                .body = repeat("lorem ipsum dolor sit amet ", 2 * 1024 * 1024 / 27 - 1),
                .type = "text/html"});
    setenv("LUNAVELT_WEB_SERVER", http.url().c_str(), 1);
    writeSettings({.launchCheck = "update", .language = "English"});
    startProgram();

    fw::Application::instance()->dispatchMenu("AiderChargerlaide");
    QWidget* window = aidelunavelt()->frameWidget();
    window->activateWindow();
    fw::HTMLViewer* viewer = aidelunavelt()->HTMLViewer1.get();
    ASSERT_TRUE(pumpUntil([&] { return !viewer->PageText().empty(); }, 30000));
    ASSERT_FALSE(viewer->PageShown()) << "the page came whole at once";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Q, Qt::ControlModifier);
    // a loaded machine may carry the shortcut out a turn later
    pumpUntil([this] { return !m_quits.empty(); });
    EXPECT_EQ(m_quits, std::vector<int>{0});
    EXPECT_EQ(fw::Window::liveInstance(typeid(class aidelunavelt)), nullptr);
    pumpFor(300); // the pieces that were to come
}
