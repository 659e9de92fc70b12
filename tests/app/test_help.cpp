#include "support/ProgramFixture.h"
#include "support/LoopbackServer.h"

#include "shell/AboutWindows.h"
#include "app/App.h"
#include "catalogue/Mainwin.h"

#include <httplib.h>

#include <QElapsedTimer>

#include <thread>

namespace {

// A help site on 127.0.0.1 with two pages.
class HelpSite {
public:
    HelpSite()
    {
        m_http.server().Get("/ServicesOnlines/aidelunavelt/Accueilaide.htm", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><h1>Accueil de l'aide</h1><a href=\"page2.htm\">suite</a></body></html>", "text/html");
        });
        m_http.server().Get("/ServicesOnlines/aidelunavelt/page2.htm", [](const httplib::Request&, httplib::Response& res) {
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
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            pump(20);
            if (aidelunavelt()->HTMLViewer1->PageText().find(text) != std::string::npos)
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(Help, LoadsTheHomePageAndMovesThroughItsHistory)
{
    HelpSite site;
    setenv("LUNAVELT_WEB_SERVER", site.base().c_str(), 1);
    writeSettings(std::string("\x06update\x07" "English\x00", 16));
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
