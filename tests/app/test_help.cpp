#include "support/LoopbackServer.h"
#include "support/ProgramFixture.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "framework/HTMLViewer.h"
#include "shell/AboutWindows.h"

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>

#include <atomic>
#include <thread>

namespace {

// A help site on 127.0.0.1 with two pages.
class HelpSite {
public:
    HelpSite()
    {
        m_http.server().Get(
            "/ServicesOnlines/aidelunavelt/Accueilaide.htm", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("<html><body><h1>Accueil de l'aide</h1><a href=\"page2.htm\">suite</a></body></html>",
                                "text/html");
            });
        m_http.server().Get("/ServicesOnlines/aidelunavelt/page2.htm",
                            [](const httplib::Request&, httplib::Response& res) {
                                res.set_content("<html><body><h1>Deuxieme page</h1></body></html>", "text/html");
                            });
        m_http.start();
    }
    std::string base() const { return m_http.url(); }

private:
    LoopbackServer m_http;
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

QByteArray png(int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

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
    LoopbackServer http;
    const std::string page = "<html><body><p>Pictures</p><img src=\"file://" + local.toStdString() +
        "\"><img src=\"pic.png\"><img src=\"/big.png\"><img src=\"ftp://127.0.0.1/x.png\">"
        "</body></html>";
    http.server().Get("/ServicesOnlines/aidelunavelt/Accueilaide.htm",
                      [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    const QByteArray small = png(5);
    http.server().Get("/ServicesOnlines/aidelunavelt/pic.png",
                      [small](const httplib::Request&, httplib::Response& res) {
                          res.set_content(small.toStdString(), "image/png");
                      });
    http.server().Get("/big.png", [&bigAsked](const httplib::Request&, httplib::Response& res) {
        ++bigAsked;
        res.set_content(std::string(fw::HTMLViewer::kPictureCap + 1, 'x'), "image/png");
    });
    http.start();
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

    const QVariant fromDisk = doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local));
    EXPECT_TRUE(fromDisk.value<QImage>().isNull());
    EXPECT_TRUE(fromDisk.value<QByteArray>().isEmpty());
    const QUrl big(QString::fromStdString(http.url("/big.png")));
    EXPECT_TRUE(doc->resource(QTextDocument::ImageResource, big).value<QImage>().isNull());
    EXPECT_TRUE(QDir(tmp).isEmpty()) << QDir(tmp).entryList().join(' ').toStdString();
    unsetenv("TMPDIR");
}
