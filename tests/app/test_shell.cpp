/*
 * Tests of the program's shell: what a start leaves behind (splash gone, main window open with its
 * list filled, the start-up update window hidden, the animation timer resting), how menu items
 * reach their handlers through the French and English bars, what those bars hold and which one the
 * main window shows, quitting with favourites saved, and the language of the already-open message.
 * Each Shell test writes its settings first and then calls startProgram, so the program reads them
 * as it starts. AlreadyOpen changes the default locale and puts the system's back in TearDown.
 */
#include "support/CaseName.h"
#include "support/ProgramFixture.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "components/AnimationCore.h"
#include "downloads/CheckForUpdateStartup.h"
#include "framework/SingleInstance.h"
#include "framework/Window.h"
#include "shell/AboutWindows.h"
#include "shell/MenuBars.h"

#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>

#include <optional>
#include <string>

namespace {

// Asks the window registry by the type's typeid, so the check itself calls no accessor of the
// window.
template <class T> bool isLive() { return fw::Window::liveInstance(typeid(T)) != nullptr; }

class Shell : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // Written before any start: French makes MenuBar1 the bar installed first, which the menu
        // tests rely on.
        writeSettings({.launchCheck = "update", .language = "French"});
    }
};

} // namespace

TEST_F(Shell, SplashIsClosedByTheMainWindowAfterTheLoad)
{
    startProgram();
    // the application's Open event ran first: the splash it showed is gone again
    EXPECT_FALSE(isLive<class About1>());
    EXPECT_TRUE(Mainwin()->isOpened());
    EXPECT_EQ(Mainwin()->ListBox1->ListCount(), static_cast<int>(Mainwin()->Names.size()));
    EXPECT_GT(Mainwin()->ListBox1->ListCount(), 0);

    // the start-up update window exists from the start, out of sight
    ASSERT_TRUE(isLive<class CheckForUpdateStartup>());
    EXPECT_FALSE(CheckForUpdateStartup()->Visible());

    ASSERT_NE(AnimationCore::AnimTimer(), nullptr);
    EXPECT_EQ(AnimationCore::FPS(), 32);
    // 31 matches 1000 / 32 = 31.25 with the fraction dropped.
    EXPECT_EQ(AnimationCore::AnimTimer()->Period(), 31);
    // nothing is animated: the engine's timer rests and the program sleeps
    EXPECT_EQ(AnimationCore::AnimTimer()->Mode(), 0);
}

TEST_F(Shell, ApplicationItemsReachTheirHandlersThroughBothBars)
{
    startProgram();
    fw::Application* app = fw::Application::instance();
    ASSERT_EQ(app->MenuBar(), static_cast<fw::MenuBar*>(MenuBar1()));

    // Items are dispatched by name, and both bars carry the same names, so one name reaches the
    // same handler whichever bar is installed.
    app->dispatchMenu("FichierAproposdeTallowmarchLunavelt");
    ASSERT_TRUE(isLive<class About2>());
    class About2* first = About2();
    // A second dispatch must give back the same About2 object, not a new window.
    app->dispatchMenu("FichierAproposdeTallowmarchLunavelt");
    EXPECT_EQ(About2(), first) << "a second choice brings the open box forward";

    // Close (Cmd+W) with the About box in front closes it
    first->Show();
    app->dispatchMenu("FenêtreFermer");
    EXPECT_FALSE(isLive<class About2>());
    EXPECT_TRUE(Mainwin()->isOpened() && !Mainwin()->isClosed());

    // Setting the language check to English swaps the installed bar for MenuBarEN; the dispatches
    // after it go through that bar.
    Mainwin()->checklangage->setText("English");
    ASSERT_EQ(app->MenuBar(), static_cast<fw::MenuBar*>(MenuBarEN()));
    app->dispatchMenu("FichierAproposdeTallowmarchLunavelt");
    EXPECT_TRUE(isLive<class About2>());
    app->dispatchMenu("AiderChargerlaide");
    ASSERT_TRUE(isLive<class aidelunavelt>());
    // The help window keeps its French title even when reached through the English bar.
    EXPECT_EQ(aidelunavelt()->Title(), "Aide Lunavelt");
}

TEST_F(Shell, BarsCarryTheSameNamesWithTheirCaptions)
{
    struct Case {
        const char* name;
        const char* french;
        const char* english;
        const char* shortcut;
    };
    const Case cases[] = {
        {"FichierImprimer", "Imprimer la fiche", "Print", "Cmd+P"},
        {"EditUndo", "Annuler", "Cancel", "Cmd+Z"},
        {"AiderChargerlaide", "Charger l'aide", "To charge the assistance (French)", ""},
        {"SignalerUneprobleme", "Un problème", "A problem", "Cmd+K"},
        {"PartagerGraverlesgratuicielstéléchargés", "Graver les gratuiciels téléchargés", "Burn downloaded freewares",
         "Cmd+B"},
        {"FenêtreFermer", "Fermer", "Close", "Cmd+W"},
        {"RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées",
         "Rechercher une mise à jour pour la base de données", "Check for a data base update", ""},
    };
    for (const Case& c : cases) {
        fw::MenuItem* fr = MenuBar1()->Find(c.name);
        fw::MenuItem* en = MenuBarEN()->Find(c.name);
        ASSERT_TRUE(fr && en) << c.name;
        EXPECT_EQ(fr->Text, c.french);
        EXPECT_EQ(en->Text, c.english);
        EXPECT_EQ(fr->KeyboardShortcut, c.shortcut);
        EXPECT_TRUE(fr->AutoEnable);
    }
    // top menus in bar order, the Window menu with its own items before Close
    const char* tops[] = {"FileMenu", "EditMenu", "PartagerMenu", "FenêtreMenu", "AideMenu"};
    // The bar holds exactly five top menus, checked in order against tops.
    ASSERT_EQ(MenuBar1()->Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(MenuBar1()->Item(i)->Name, tops[i]);
    fw::MenuItem* windowMenu = MenuBar1()->Child("FenêtreMenu");
    // Six items in the Window menu: Cmd+M first, Close last.
    ASSERT_EQ(windowMenu->Count(), 6);
    EXPECT_EQ(windowMenu->Item(0)->KeyboardShortcut, "Cmd+M");
    EXPECT_EQ(windowMenu->Item(5)->Name, "FenêtreFermer");
}

TEST_F(Shell, TheInstalledBarIsShownInTheMainWindow)
{
    startProgram();
    const auto titles = [] {
        QStringList out;
        // the captions as they read: the '&' before a title's keyboard letter is no text
        for (QAction* a : Mainwin()->frameWidget()->menuBar()->actions())
            out << QString(a->text()).remove(QLatin1Char('&'));
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{"Lunavelt", "Fichier", "Edition", "Partager", "Fenêtre", "Aide"}));
    // Lower case here: the bar is expected to switch from this text as well as from "English".
    Mainwin()->checklangage->setText("english");
    const QStringList english{"Lunavelt", "File", "Edit", "Share", "Window", "Help"};
    // The frame's bar changes only once events run; the wait's result is ignored and the check
    // below reports any failure.
    pumpUntil([&] { return titles() == english; });
    EXPECT_EQ(titles(), english);
}

TEST_F(Shell, ClosingTheMainWindowSavesFavouritesAndQuits)
{
    startProgram();
    Mainwin()->ListBoxFav->AddRow("GIMP");
    Mainwin()->Close();
    // m_quits collects each quit's code: closing must quit exactly once, with 0.
    ASSERT_EQ(m_quits, std::vector<int>{0});
    // Favourites are saved one name per line, each ending in a newline.
    EXPECT_EQ(readFile(prefsPath("TallowmarchLunaveltFavoris")), "GIMP\n");
}

namespace {

struct AlreadyOpenCase {
    const char* what;
    // An empty string differs from nullopt: the file exists but names no language, and the case
    // expects the system's word.
    std::optional<std::string> language; // none: no settings file
    QLocale::Language system;
    const char* says;
};

class AlreadyOpen : public ProgramFixture, public ::testing::WithParamInterface<AlreadyOpenCase> {
protected:
    void TearDown() override
    {
        // Puts back the system locale so later tests do not inherit the one a case set.
        QLocale::setDefault(QLocale::system());
        ProgramFixture::TearDown();
    }
};

const AlreadyOpenCase kAlreadyOpen[] = {
    {"French interface on an English system", "French", QLocale::English, "Lunavelt est déjà ouvert."},
    {"English interface on a French system", "English", QLocale::French, "Lunavelt is already open."},
    {"no settings on a French system", std::nullopt, QLocale::French, "Lunavelt est déjà ouvert."},
    {"no settings on an English system", std::nullopt, QLocale::English, "Lunavelt is already open."},
    {"no language chosen yet on a French system", "", QLocale::French, "Lunavelt est déjà ouvert."},
};

} // namespace

// A second start that cannot reach the first says so before any window: in the interface
// language the settings hold, not in the system's.
TEST_P(AlreadyOpen, TheWordFollowsTheInterfaceLanguage)
{
    const AlreadyOpenCase& k = GetParam();
    if (k.language)
        writeSettings({.language = *k.language});
    // The system locale is set before applySavedLanguage so that, when the settings name no
    // language, the system's one is what it falls back to.
    QLocale::setDefault(QLocale(k.system));
    applySavedLanguage();
    EXPECT_EQ(fw::SingleInstance::alreadyOpenMessage(), k.says);
}

// Each case's test name is built from its what field.
INSTANTIATE_TEST_SUITE_P(Shell, AlreadyOpen, ::testing::ValuesIn(kAlreadyOpen), NameFromWhat());
