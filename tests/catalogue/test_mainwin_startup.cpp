/*
 * Checks what the program does at launch from the settings file it finds: the shipped catalogue is
 * loaded, the first run opens the welcome assistant, and settings bytes of each shape are read
 * back into the main window's fields. Settings writes go through a timer, so tests that check the
 * file speed timers up with fw::Timer::setTimeScale and poll the file with settingsOnceWritten.
 * Other cases cover how two quick writes, a downloads path too long to store, the system check for
 * the bottom bar, the favourites file and the category label behave.
 */
#include "support/CaseName.h"
#include "support/ProgramFixture.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "framework/System.h"
#include "framework/Timer.h"
#include "setup/assistantaccueil.h"
#include "shell/MenuBars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <sstream>

namespace {

// Settings bytes used both to seed the file and as the exact content a rewrite must reproduce.
const std::string kFrench = bytesOf({.launchCheck = "update", .language = "French"});

template <class T> bool isLive() { return fw::Window::liveInstance(typeid(T)) != nullptr; }

class MainwinStartup : public ProgramFixture {
protected:
    std::string settings() { return readFile(settingsPath()); }
    // The settings are written by a timer: what the file holds once it holds the bytes.
    std::string settingsOnceWritten(const std::string& expected)
    {
        // The result of the wait is ignored on purpose: a timeout shows up as a readable mismatch
        // in the caller's EXPECT_EQ, not as a bare false.
        pumpUntil([&] { return settings() == expected; });
        return settings();
    }
    bool settingsExist() { return QFileInfo::exists(QString::fromStdString(settingsPath())); }
};

// Counts the literal "<dict>" tags in the shipped Freeware.xml. A top list holding 42 records
// finds 43 and returns 42; an unreadable file reads as empty and returns -1, which fails the
// caller's lower bound.
int bundledCount(const std::string& resources)
{
    // count the records of the shipped catalogue independently of the program
    const std::string xml = [&] {
        std::ifstream in(resources + "/Base/Freeware.xml");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    int dicts = 0;
    // Searching again from at + 1 steps past each match, so each tag is counted once.
    for (std::size_t at = xml.find("<dict>"); at != std::string::npos; at = xml.find("<dict>", at + 1))
        ++dicts;
    return dicts - 1; // the top list is a dict too
}

} // namespace

TEST_F(MainwinStartup, FrenchSettingsLoadTheBundledCatalogueWithoutAssistant)
{
    writeSettings(kFrench);
    startProgram();
    const int n = bundledCount(resourcesPath());
    // The floor of 40 makes the exact count below a real comparison, not two empty catalogues
    // agreeing.
    ASSERT_GE(n, 40);
    EXPECT_EQ(Mainwin()->freewarecount->Text(), std::to_string(n) + " gratuiciels référencés");
    EXPECT_EQ(fw::Application::instance()->MenuBar(), static_cast<fw::MenuBar*>(MenuBar1()));
    EXPECT_FALSE(isLive<class assistantaccueil>());
    EXPECT_TRUE(Mainwin()->Visible());
    EXPECT_EQ(Mainwin()->EditField1->Text(), "update");
    EXPECT_EQ(Mainwin()->Title(), "Tallowmarch Lunavelt - Le gratuiciel pour tous !");
    EXPECT_FALSE(Mainwin()->Toolbar11->ToolItem3->Enabled());
    EXPECT_TRUE(m_messages.empty());
    // the open handler's read armed the settings write: the same bytes come back
    fw::Timer::setTimeScale(0.01);
    // The file is removed so that only a fresh write can make it reappear; setting the same launch
    // check again must yield byte-identical contents.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(settingsPath())));
    Mainwin()->EditField1->setText("update");
    EXPECT_EQ(settingsOnceWritten(kFrench), kFrench);
}

TEST_F(MainwinStartup, FirstRunOpensTheWelcomeAssistantAndWritesNothing)
{
    // No settings are written first, which is what makes this a first run.
    startProgram();
    ASSERT_TRUE(isLive<class assistantaccueil>());
    EXPECT_FALSE(Mainwin()->Visible());
    EXPECT_EQ(Mainwin()->checklangage->Text(), "");
    fw::Timer::setTimeScale(0.01);
    EXPECT_EQ(Mainwin()->Timer3->Mode(), 0) << "no settings write armed";
    EXPECT_FALSE(settingsExist());

    // Index 2 of the assistant's menu is expected to pick English: the English menu bar and
    // English settings follow, while the main window stays hidden.
    assistantaccueil()->PopupMenu2->setListIndex(2);
    EXPECT_FALSE(Mainwin()->Visible()) << "the main window waits for the end of the assistant";
    EXPECT_EQ(fw::Application::instance()->MenuBar(), static_cast<fw::MenuBar*>(MenuBarEN()));
    const std::string english = bytesOf({.launchCheck = "update", .language = "English"});
    EXPECT_EQ(settingsOnceWritten(english), english);
}

namespace {

struct SettingsBytesCase {
    const char* what;
    std::string file;
    const char* update;
    const char* language;
    const char* path;
};

// The cut sizes fit one length byte before each string: 9 bytes hold 1 plus the 8 of noupdate, and
// 12 hold 1 + 6 for update then 1 + 4, leaving Engl. A cut string reads as what survives and a
// missing one as empty.
const SettingsBytesCase kSettingsBytesCases[] = {
    {.what = "English, catalogue check on",
     .file = bytesOf({.launchCheck = "update", .language = "English"}),
     .update = "update",
     .language = "English",
     .path = ""},
    {.what = "lower-case english",
     .file = bytesOf({.launchCheck = "noupdate", .language = "english"}),
     .update = "noupdate",
     .language = "english",
     .path = ""},
    {.what = "cut inside the second string",
     .file = bytesOf({.launchCheck = "update", .language = "English"}).substr(0, 12),
     .update = "update",
     .language = "Engl",
     .path = ""},
    {.what = "only the first string",
     .file = bytesOf({.launchCheck = "noupdate"}).substr(0, 9),
     .update = "noupdate",
     .language = "",
     .path = ""},
};

class MainwinStartupSettings : public MainwinStartup, public ::testing::WithParamInterface<SettingsBytesCase> { };

} // namespace

TEST_P(MainwinStartupSettings, SettingsFileBytes)
{
    const SettingsBytesCase& c = GetParam();
    writeSettings(c.file);
    startProgram();
    EXPECT_EQ(Mainwin()->EditField1->Text(), c.update);
    EXPECT_EQ(Mainwin()->checklangage->Text(), c.language);
    EXPECT_EQ(Mainwin()->CheminDownload->Text(), c.path);
}

INSTANTIATE_TEST_SUITE_P(MainwinStartup, MainwinStartupSettings, ::testing::ValuesIn(kSettingsBytesCases),
                         NameFromWhat());

TEST_F(MainwinStartup, LastOfTwoQuickWritesIsSaved)
{
    writeSettings(kFrench);
    startProgram();
    fw::Timer::setTimeScale(0.01);
    const std::string first = (m_root.path() + "/first").toStdString();
    const std::string second = (m_root.path() + "/second dir").toStdString();
    // Both paths are set before the write timer can fire, so only the last one may reach the file.
    Mainwin()->CheminDownload->setText(first);
    Mainwin()->CheminDownload->setText(second);
    const std::string expected = bytesOf({.launchCheck = "update", .language = "French", .downloadsFolder = second});
    EXPECT_EQ(settingsOnceWritten(expected), expected);
}

// The next launch makes the downloads folder under the stored path.
TEST_F(MainwinStartup, ALaunchMakesTheDownloadsFolderUnderTheStoredPath)
{
    const std::string second = (m_root.path() + "/second dir").toStdString();
    QDir().mkpath(QString::fromStdString(second));
    writeSettings({.launchCheck = "update", .language = "French", .downloadsFolder = second});
    startProgram();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(second + "/Downloads Lunavelt")).isDir());
}

// A path longer than a length byte can say was kept cut at a character: after the next start,
// downloads and burns went to another folder. It is never saved cut; the file keeps what it
// held, and the user hears why.
TEST_F(MainwinStartup, ADownloadsPathTheSettingsCannotHoldIsNeverSavedCut)
{
    writeSettings(kFrench);
    startProgram();
    m_messages.clear();
    fw::Timer::setTimeScale(0.01);
    // The path is 301 characters, more than one length byte can count. Waiting for Timer3 to go
    // idle means the write attempt has finished before the file and messages are checked.
    Mainwin()->CheminDownload->setText("/" + std::string(300, 'p'));
    ASSERT_TRUE(pumpUntil([] { return Mainwin()->Timer3->Mode() == 0; }));
    EXPECT_EQ(readFile(settingsPath()), kFrench);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("trop long"), std::string::npos) << m_messages[0];
    EXPECT_NE(m_messages[0].find("Le contenu précédent du fichier est conservé"), std::string::npos) << m_messages[0];
}

TEST_F(MainwinStartup, OlderSystemGetsTheTallBottomBar)
{
    // The hook always reports the fixed value and success, so the layout check sees the same
    // answer on any machine.
    fw::System::setGestaltHook([](const fw::String&, int32_t& v) {
        v = 0x1049;
        return true;
    });
    writeSettings(kFrench);
    startProgram();
    EXPECT_EQ(Mainwin()->Canvas8->Height(), 78);
    EXPECT_EQ(Mainwin()->borderBottom(), 0);
}

TEST_F(MainwinStartup, CurrentSystemGetsTheContentBorder)
{
    writeSettings(kFrench);
    startProgram();
    EXPECT_EQ(Mainwin()->Canvas8->Height(), 48);
    EXPECT_EQ(Mainwin()->borderBottom(), 23);
}

TEST_F(MainwinStartup, FavouritesRoundTripAndAreNotLostWhenNeverLoaded)
{
    // The blank line and the repeated GIMP are kept as entries (4 rows), and closing must write
    // the file back byte for byte.
    writeFile(prefsPath("TallowmarchLunaveltFavoris"), "GIMP\n\nÉcho Notes\nGIMP\n");
    writeSettings(kFrench);
    startProgram();
    ASSERT_EQ(Mainwin()->ListBoxFav->ListCount(), 4);
    EXPECT_EQ(Mainwin()->ListBoxFav->List(2), "Écho Notes");
    Mainwin()->Close();
    EXPECT_EQ(readFile(prefsPath("TallowmarchLunaveltFavoris")), "GIMP\n\nÉcho Notes\nGIMP\n");
}

TEST_F(MainwinStartup, CategoryLabelFollowsTheLanguageOfTheMoment)
{
    writeSettings(kFrench);
    startProgram();
    struct Case {
        const char* language;
        const char* category;
        const char* shown;
    };
    // each row starts from the label the previous one left
    const Case cases[] = {
        {"French", "Jeux", "Jeux"},
        {"French", "Inconnue", "Inconnue"},
        {"English", "Musiques & Vidéos", "Musics & Videos"},
        {"English", "Inconnue", "Musics & Videos"},
        {"", "Jeux", "Musics & Videos"},
        {"FRENCH", "Gestion", "Gestion"},
    };
    for (const Case& c : cases) {
        Mainwin()->checklangage->setText(c.language);
        Mainwin()->CatText->setText(c.category);
        EXPECT_EQ(Mainwin()->CatText2->Text(), c.shown) << c.language << " / " << c.category;
    }
}
