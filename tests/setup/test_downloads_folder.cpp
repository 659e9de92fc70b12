/*
 * Checks that a download or a burn asked for while the stored settings hold no downloads folder
 * opens the folder chooser first. A cancelled chooser starts nothing. A chosen folder is stored in
 * the main window and in the settings file, and then the action goes on. Each test writes a
 * one-record catalogue whose link points at a test address and French settings with an empty path,
 * then selects that record.
 */
#include "setup/SetupFixture.h"
#include "support/HttpTestServer.h"

#include "catalogue/CatalogueXml.h"
#include "catalogue/Mainwin.h"
#include "downloads/Download.h"

#include <httplib.h>

namespace {

// True while a window of type T has a live instance, looked up by its type id.
template <class T> bool isLive() { return fw::Window::liveInstance(typeid(T)) != nullptr; }

// Settings from an earlier run that stored a language but no downloads folder.
class NoDownloadsFolder : public SetupFixture {
protected:
    void start(const std::string& downloadLink)
    {
        std::string xml = catalogueXml(dateXml("date", "V2009.06.15") + recordXml({"Alpha"}));
        const std::string designLink = "https://example.org/Alpha.dmg";
        // The record's built-in link is swapped in place, so a download reaches the test's own
        // address.
        xml.replace(xml.find(designLink), designLink.size(), downloadLink);
        writeCatalogue(xml);
        // The empty path field is what makes both actions ask for a folder.
        writeSettings(settingsBytes("noupdate", "French", ""));
        startProgram();
        Mainwin()->ListBox1->setListIndex(0);
        ASSERT_EQ(Mainwin()->NameText->Text(), "Alpha");
    }
};

} // namespace

TEST_F(NoDownloadsFolder, DownloadAsksForTheFolderFirst)
{
    HttpTestServer http;
    http.handle("/Alpha.dmg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("program bytes", "application/octet-stream");
    });
    start(http.url("/Alpha.dmg"));

    // One empty answer: the chooser reports a cancel.
    m_answers = {""};
    Mainwin()->DownloadBTN1_Action();
    EXPECT_EQ(m_chooserOpened, 1);
    EXPECT_FALSE(isLive<class Download>()) << "cancelled: nothing downloads";
    EXPECT_EQ(Mainwin()->CheminDownload->Text(), "");

    const std::string chosen = folder("mine");
    m_answers = {chosen};
    Mainwin()->DownloadBTN1_Action();
    EXPECT_EQ(Mainwin()->CheminDownload->Text(), chosen);
    // The file is expected inside a "Downloads Lunavelt" subfolder of the chosen folder.
    const std::string target = chosen + "/Downloads Lunavelt/Alpha-1.0.dmg";
    EXPECT_TRUE(pumpUntil([&] { return readFile(target) == "program bytes"; }, 10000));
    EXPECT_EQ(settingsOnceWritten(settingsBytes("noupdate", "French", chosen)),
              settingsBytes("noupdate", "French", chosen));

    // once stored, the next download asks nothing
    Mainwin()->DownloadBTN2_Action();
    // The count stays at the two earlier openings: the cancel and the choice.
    EXPECT_EQ(m_chooserOpened, 2);
}

TEST_F(NoDownloadsFolder, BurnAsksForTheFolderFirst)
{
    RefusingPort nowhere;
    // The link points at a port that refuses connections; these checks look only at the chooser
    // and the messages.
    start(nowhere.url("/Alpha.dmg"));
    m_answers = {""};
    Mainwin()->PushToolbarBurn();
    EXPECT_EQ(m_chooserOpened, 1);
    EXPECT_TRUE(m_messages.empty()) << "cancelled: no burn and no message about the root folder";

    const std::string chosen = folder("burns");
    m_answers = {chosen};
    Mainwin()->PushToolbarBurn();
    EXPECT_EQ(Mainwin()->CheminDownload->Text(), chosen);
    ASSERT_EQ(m_messages.size(), 1u);
    // One message names the downloads subfolder just made, which is still empty.
    EXPECT_NE(m_messages[0].find(chosen + "/Downloads Lunavelt"), std::string::npos)
        << "the empty new folder is named: " << m_messages[0];
}
