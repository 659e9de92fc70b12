/*
 * Tests the preferences window, opened from the File menu on given settings. On opening it shows
 * the stored update flag, language and downloads path, and writes nothing back. Its toolbar
 * switches between a general page and a languages page. Its check box, language pop-ups and folder
 * chooser reach the main window at once and the settings file through a timer, so tests that wait
 * for the file speed timers up with setTimeScale(0.01). Two parameterised suites run the opening
 * checks over several stored settings and the language-dependent checks once in French and once in
 * English.
 */
#include "setup/SetupFixture.h"
#include "support/CaseName.h"

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Timer.h"
#include "setup/Prefs.h"
#include "shell/MenuBars.h"

#include <QMainWindow>
#include <QWidget>

namespace {

class PrefsWindow : public SetupFixture {
protected:
    // The program on the given settings, then the preferences opened from the menu.
    class Prefs* open(const std::string& update, const std::string& language, const std::string& path)
    {
        writeSettings(settingsBytes(update, language, path));
        startProgram();
        // The menu item is dispatched by its name, as a pick from the menu bar would be.
        fw::Application::instance()->dispatchMenu("FichierPréférences");
        return Prefs();
    }
};

// One stored-settings case and what the window must show for it: whether the box is ticked and
// whether the English language page is up.
struct OpeningCase {
    const char* what;
    const char* update;
    const char* language;
    const char* path;
    bool ticked;
    bool english;
};

// The flag and the language are matched regardless of case: "UPDATE" ticks the box and "english"
// selects the English page. Both an empty flag and "noupdate" leave the box off.
const OpeningCase kOpeningCases[] = {
    {.what = "French, check on, a folder",
     .update = "update",
     .language = "French",
     .path = "/srv/files",
     .ticked = true,
     .english = false},
    {.what = "flag in capitals, english in small letters",
     .update = "UPDATE",
     .language = "english",
     .path = "",
     .ticked = true,
     .english = true},
    {.what = "check off", .update = "noupdate", .language = "French", .path = "", .ticked = false, .english = false},
    {.what = "empty flag and no language", .update = "", .language = "", .path = "", .ticked = false, .english = false},
};

class PrefsWindowOpening : public PrefsWindow, public ::testing::WithParamInterface<OpeningCase> { };

// The interface languages, one run each.
class PrefsWindowLanguage : public PrefsWindow, public ::testing::WithParamInterface<const char*> { };

} // namespace

TEST_P(PrefsWindowOpening, OpensOnTheGeneralPageWithTheStoredSettingsAndWritesNothing)
{
    const OpeningCase& c = GetParam();
    // Timers run at a hundredth of their delay, so the write armed by the start comes quickly.
    fw::Timer::setTimeScale(0.01);
    // The bytes written before the start; the file must still hold exactly these at the end.
    const std::string before = settingsBytes(c.update, c.language, c.path);
    class Prefs* p = open(c.update, c.language, c.path);
    // the settings write the start armed has run: whatever it wrote is in the file
    ASSERT_TRUE(pumpUntil([] { return Mainwin()->Timer3->Mode() == 0; }));

    // On opening the title is a single space; page titles appear only once a toolbar item is
    // clicked.
    EXPECT_EQ(p->Title(), " ");
    EXPECT_EQ(p->PagePanel1->Value(), 0);
    EXPECT_TRUE(p->ToolbarPREF1->ToolItem1->Pushed());
    EXPECT_FALSE(p->ToolbarPREF1->ToolItem2->Pushed());
    EXPECT_EQ(p->CheckBox1->Value(), c.ticked);
    EXPECT_EQ(p->StaticText4->Text(), c.path) << "the design text never shows";
    EXPECT_EQ(p->PagePanel2->Value(), c.english ? 1 : 0);
    EXPECT_EQ(p->StaticText3->Text(),
              c.english ? "Keep donwloaded files in :" : "Enregistrer les téléchargements dans :");
    EXPECT_EQ(p->CheckBox1->Caption(),
              c.english ? "Check for updates at launch" : "Vérifier les mises à jour au démarrage de Lunavelt");
    EXPECT_EQ(p->ToolbarPREF1->ToolItem2->Caption(), c.english ? "Languages" : "Langues");
    EXPECT_EQ(p->StaticText2->Text(), c.english ? "Choose language :" : "Choisir la langue :");
    // The main window's flag field keeps the stored text as it is, capitals included.
    EXPECT_EQ(Mainwin()->EditField1->Text(), c.update) << "opening writes no flag back";
    EXPECT_EQ(settings(), before) << "opening writes no settings";
}

// Each case's test name is built from its what field.
INSTANTIATE_TEST_SUITE_P(PrefsWindow, PrefsWindowOpening, ::testing::ValuesIn(kOpeningCases), NameFromWhat());
INSTANTIATE_TEST_SUITE_P(PrefsWindow, PrefsWindowLanguage, ::testing::Values("French", "English"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(PrefsWindowLanguage, ToolbarSwitchesThePageOneTogglePushedAtATime)
{
    const char* language = GetParam();
    const bool english = std::string(language) == "English";
    class Prefs* p = open("update", language, "");
    ToolbarPREF& bar = *p->ToolbarPREF1;
    // Each item is clicked twice. Clicking the item already pushed keeps it pushed and keeps the
    // page, so exactly one toggle is pushed after every click.
    const struct {
        fw::ToolButton* item;
        int page;
        const char* french;
        const char* english;
    } steps[] = {
        {bar.ToolItem2, 1, "Préférences : Langues", "Preferences : Languages"},
        {bar.ToolItem2, 1, "Préférences : Langues", "Preferences : Languages"},
        {bar.ToolItem1, 0, "Préférences : Générale", "Preferences : General"},
        {bar.ToolItem1, 0, "Préférences : Générale", "Preferences : General"},
    };
    for (const auto& s : steps) {
        bar.click(s.item);
        EXPECT_EQ(p->PagePanel1->Value(), s.page);
        EXPECT_EQ(bar.ToolItem1->Pushed(), s.page == 0);
        EXPECT_EQ(bar.ToolItem2->Pushed(), s.page == 1);
        EXPECT_EQ(p->Title(), english ? s.english : s.french);
        // The check box sits on the general page and StaticText5 on the languages page.
        EXPECT_EQ(p->CheckBox1->isShown(), s.page == 0);
        EXPECT_EQ(p->StaticText5->isShown(), s.page == 1);
        // on screen, not only by the panels' values: the pop-up sits on a panel inside a panel
        fw::PopupMenu* current = english ? p->PopupMenu3.get() : p->PopupMenu2.get();
        fw::PopupMenu* other = english ? p->PopupMenu2.get() : p->PopupMenu3.get();
        EXPECT_EQ(current->widget()->isVisibleTo(p->frameWidget()), s.page == 1);
        EXPECT_FALSE(other->widget()->isVisibleTo(p->frameWidget()));
    }
}

TEST_F(PrefsWindow, CheckBoxAndLanguageReachTheSettingsFile)
{
    fw::Timer::setTimeScale(0.01);
    class Prefs* p = open("update", "French", "/srv/files");
    // Unticking writes the flag as "noupdate"; ticking again writes "update".
    p->CheckBox1->setValue(false);
    EXPECT_EQ(settingsOnceWritten(settingsBytes("noupdate", "French", "/srv/files")),
              settingsBytes("noupdate", "French", "/srv/files"));
    p->CheckBox1->setValue(true);
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", "French", "/srv/files")),
              settingsBytes("update", "French", "/srv/files"));

    // English from the French pop-up: the main window turns English, this window stays French
    p->PopupMenu2->setListIndex(1);
    EXPECT_EQ(Mainwin()->checklangage->Text(), "English");
    EXPECT_EQ(fw::Application::instance()->MenuBar(), static_cast<fw::MenuBar*>(MenuBarEN()));
    EXPECT_EQ(p->PagePanel2->Value(), 1);
    EXPECT_EQ(p->PopupMenu3->Text(), "English");
    // The window's own labels keep the language it was opened in.
    EXPECT_EQ(p->StaticText3->Text(), "Enregistrer les téléchargements dans :");
    p->ToolbarPREF1->click(p->ToolbarPREF1->ToolItem2);
    EXPECT_EQ(p->Title(), "Préférences : Langues");
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", "English", "/srv/files")),
              settingsBytes("update", "English", "/srv/files"));

    // and back from the English pop-up: the French one still shows the user's earlier choice
    p->PopupMenu3->setListIndex(1);
    EXPECT_EQ(Mainwin()->checklangage->Text(), "French");
    EXPECT_EQ(p->PagePanel2->Value(), 0);
    EXPECT_EQ(p->PopupMenu2->Text(), "English");
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", "French", "/srv/files")),
              settingsBytes("update", "French", "/srv/files"));
}

TEST_F(PrefsWindow, FolderChoiceStoresThePathAndMakesTheDownloadsFolder)
{
    fw::Timer::setTimeScale(0.01);
    class Prefs* p = open("update", "French", "");

    // cancelled: nothing changes
    m_answers = {""};
    p->PushButton1->Push();
    EXPECT_EQ(m_chooserOpened, 1);
    EXPECT_EQ(m_chooserParent, p) << "the chooser belongs to the preferences window";
    // Pending events run first, so a late reaction to the cancel would show in the checks below.
    processEvents();
    EXPECT_EQ(Mainwin()->CheminDownload->Text(), "");
    EXPECT_EQ(p->StaticText4->Text(), "");

    const std::string first = folder("first");
    m_answers = {first};
    p->PushButton1->Push();
    EXPECT_EQ(Mainwin()->CheminDownload->Text(), first) << "stored as soon as the chooser closes";
    EXPECT_EQ(p->StaticText4->Text(), first) << "the label shows the chosen folder itself";
    // The downloads folder is made later, on a timer, so the test pumps until it exists.
    EXPECT_TRUE(pumpUntil([&] { return exists(first + "/Downloads Lunavelt"); }));
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", "French", first)), settingsBytes("update", "French", first));

    // a second folder that already holds a downloads folder: its contents stay
    const std::string second = folder("second/Downloads Lunavelt");
    writeFile(second + "/kept.dmg", "data");
    const std::string secondParent = folder("second");
    m_answers = {secondParent};
    p->PushButton1->Push();
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", "French", secondParent)),
              settingsBytes("update", "French", secondParent));
    EXPECT_EQ(readFile(second + "/kept.dmg"), "data");
    EXPECT_TRUE(exists(first + "/Downloads Lunavelt")) << "the earlier folder stays where it is";
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(PrefsWindow, FolderWhereNothingCanBeMadeIsStoredWithoutAMessage)
{
    fw::Timer::setTimeScale(0.01);
    class Prefs* p = open("update", "French", "");
    // gone before the downloads folder is made inside it: the creation fails
    const std::string gone = folder("gone");
    m_answers = {gone};
    p->PushButton1->Push();
    ASSERT_TRUE(QDir(QString::fromStdString(gone)).removeRecursively());
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", "French", gone)), settingsBytes("update", "French", gone));
    // The folder timer's mode dropping to 0 is taken to mean that the creation was tried.
    ASSERT_TRUE(pumpUntil([p] { return p->TimerFolder->Mode() == 0; })) << "the creation was tried";
    EXPECT_FALSE(exists(gone));
    EXPECT_TRUE(m_messages.empty());
}

TEST_P(PrefsWindowLanguage, PathTheSettingsCannotHoldIsRefusedInTheWindowsLanguage)
{
    const char* language = GetParam();
    fw::Timer::setTimeScale(0.01);
    class Prefs* p = open("update", language, "/srv/files");
    // 255 bytes fit, one more does not
    std::string fits = m_root.path().toStdString() + "/";
    fits += std::string(255 - fits.size(), 'a');
    std::string tooLong = fits.substr(0, fits.size() - 1) + "é";
    ASSERT_EQ(fits.size(), 255u);
    ASSERT_EQ(tooLong.size(), 256u);
    m_answers = {tooLong};
    p->PushButton1->Push();
    ASSERT_EQ(m_messages.size(), 1u);
    // The refusal message is written in the window's language.
    EXPECT_NE(m_messages[0].find(std::string(language) == "English" ? "too long" : "trop long"), std::string::npos);
    // The refused path leaves the earlier stored path in both the main window and the label.
    EXPECT_EQ(Mainwin()->CheminDownload->Text(), "/srv/files");
    EXPECT_EQ(p->StaticText4->Text(), "/srv/files");

    m_messages.clear();
    m_answers = {fits};
    p->PushButton1->Push();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", language, fits)), settingsBytes("update", language, fits));

    // the parked path field, written from outside the chooser (an accessibility client can)
    m_messages.clear();
    // Setting the path field directly goes through the same length check as the chooser.
    p->unixpath->setText(tooLong);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(std::string(language) == "English" ? "too long" : "trop long"), std::string::npos);
    EXPECT_EQ(Mainwin()->CheminDownload->Text(), fits);
    EXPECT_EQ(p->StaticText4->Text(), fits);
}

TEST_F(PrefsWindow, WindowMenuCloseClosesItAndTheNextOpeningStartsAfresh)
{
    class Prefs* p = open("update", "French", "");
    // Leaves the window on the languages page, so that a second opening can be seen keeping it.
    p->ToolbarPREF1->click(p->ToolbarPREF1->ToolItem2);
    fw::Application::instance()->dispatchMenu("FichierPréférences");
    EXPECT_EQ(Prefs(), p) << "a second opening brings the same window forward";
    EXPECT_EQ(p->PagePanel1->Value(), 1);

    // The menu item closes the front window, the preferences.
    fw::Application::instance()->dispatchMenu("FenêtreFermer");
    EXPECT_TRUE(p->isClosed());
    processEvents(); // the closed window is deleted: the next opening builds a new one
    fw::Application::instance()->dispatchMenu("FichierPréférences");
    // A new window is back on the general page with the blank opening title.
    EXPECT_EQ(Prefs()->PagePanel1->Value(), 0);
    EXPECT_EQ(Prefs()->Title(), " ");
}
