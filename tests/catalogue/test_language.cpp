// The main window's interface language: every caption, the bottom panel, the title and the menu
// bar follow Mainwin.checklangage; the window-server transition that follows a switch.

#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"

#include "catalogue/CatalogueXml.h"
#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Timer.h"
#include "kit/Transition.h"
#include "shell/MenuBars.h"
#include "shell/Pictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kFrench = bytesOf({.launchCheck = "noupdate", .language = "French"});
const char* kSettings = kSettingsFileName;

struct Caption {
    const char* control;
    std::function<std::string(class Mainwin*)> text;
    const char* english;
    const char* french;
};

std::string str(int v) { return std::to_string(v); }

// Everything the language methods set, as the user sees it.
const std::vector<Caption>& captions()
{
    static const std::vector<Caption> all = {
        {"StaticText7", [](class Mainwin* w) { return w->StaticText7->Text(); }, "Compatibility :", "Compatibilité :"},
        {"StaticText9", [](class Mainwin* w) { return w->StaticText9->Text(); }, "Platform : ", "Architecture :"},
        {"StaticText10", [](class Mainwin* w) { return w->StaticText10->Text(); }, "File size :", "Poids du fichier :"},
        {"StaticText1", [](class Mainwin* w) { return w->StaticText1->Text(); }, "Categorie :", "Catégorie :"},
        {"StaticText8", [](class Mainwin* w) { return w->StaticText8->Text(); }, "Languages :", "Langues :"},
        {"RemarqueText11", [](class Mainwin* w) { return w->RemarqueText11->Text(); },
         "Description :", "Description :"},
        {"RemarqueText1", [](class Mainwin* w) { return w->RemarqueText1->Text(); }, "Notice(s) :", "Remarque(s) :"},
        {"ToolItem3", [](class Mainwin* w) { return w->Toolbar11->ToolItem3->Caption(); }, "Add to favorites",
         "Ajouter aux Favoris"},
        {"ToolItem1", [](class Mainwin* w) { return w->Toolbar11->ToolItem1->Caption(); }, "Submit freeware",
         "Soumettre Freeware"},
        {"ToolItem7", [](class Mainwin* w) { return w->Toolbar11->ToolItem7->Caption(); }, "Print", "Imprimer"},
        {"ToolItem6", [](class Mainwin* w) { return w->Toolbar11->ToolItem6->Caption(); }, "Burn freewares",
         "Graver les programmes"},
        {"ToolItem2", [](class Mainwin* w) { return w->Toolbar11->ToolItem2->Caption(); }, "Check for updates",
         "Mises à jour"},
        {"PagePanel2", [](class Mainwin* w) { return str(w->PagePanel2->Value()); }, "1", "0"},
        {"SearchFieldToolbarItem1", [](class Mainwin* w) { return w->SearchFieldToolbarItem1->Caption(); },
         "Search freeware", "Rechercher un freeware"},
        {"StaticText14", [](class Mainwin* w) { return w->StaticText14->Text(); },
         "Update of the base :", "Mise à jour de la base :"},
        {"StaticText17", [](class Mainwin* w) { return w->StaticText17->Text(); }, "Freewares", "Gratuiciels"},
        {"StaticText18", [](class Mainwin* w) { return w->StaticText18->Text(); }, "My favorites", "Mes favoris"},
        {"title", [](class Mainwin* w) { return w->Title(); }, "Tallowmarch Lunavelt - The freeware for all !",
         "Tallowmarch Lunavelt - Le gratuiciel pour tous !"},
        {"PushButton1", [](class Mainwin* w) { return w->PushButton1->Caption(); }, "Remove from list",
         "Supprimer de la liste"},
        {"menu bar",
         [](class Mainwin*) {
             fw::MenuBar* bar = fw::Application::instance()->MenuBar();
             return std::string(bar == MenuBarEN() ? "MenuBarEN" : bar == MenuBar1() ? "MenuBar1" : "other");
         },
         "MenuBarEN", "MenuBar1"},
        // the bar on the screen, not only the one installed
        {"shown menus",
         [](class Mainwin*) {
             std::string titles;
             for (QAction* a : fw::Application::instance()->renderedMenuBar()->actions())
                 titles += QString(a->text()).remove(QLatin1Char('&')).toStdString() + "|"; // as they read
             return std::string(titles.find("|File|") != std::string::npos          ? "File"
                                    : titles.find("|Fichier|") != std::string::npos ? "Fichier"
                                                                                    : titles);
         },
         "File", "Fichier"},
    };
    return all;
}

void expectLanguage(class Mainwin* w, bool english)
{
    for (const Caption& c : captions())
        EXPECT_EQ(c.text(w), english ? c.english : c.french) << c.control;
}

class Language : public ProgramFixture {
protected:
    void TearDown() override
    {
        fw::Timer::setTimeScale(1.0);
        kit::seams::clearTransitionCalls();
        ProgramFixture::TearDown();
    }
    bool settingsExist() const { return QFileInfo::exists(QString::fromStdString(prefsPath(kSettings))); }

    // The overlays a transition lays over the main window.
    static std::vector<QWidget*> overlays()
    {
        std::vector<QWidget*> out;
        for (QWidget* w : Mainwin()->frameWidget()->findChildren<QWidget*>(QStringLiteral("kitOverlayWindow")))
            if (w->isVisible())
                out.push_back(w);
        return out;
    }
    // Overlays that are windows of their own.
    static int looseOverlays()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("kitOverlayWindow") && w->isVisible())
                ++n;
        return n;
    }
};

} // namespace

TEST_F(Language, EveryWriteRelabelsTheWindowAndSwapsTheBar)
{
    writeSettings(kFrench);
    startProgram();
    class Mainwin* w = Mainwin();
    expectLanguage(w, false);
    // each row starts from what the row before left; only "English", in any case, is English
    const struct {
        const char* text;
        bool english;
    } writes[] = {{"English", true}, {"French", false},  {"ENGLISH", true},   {"", false},
                  {"english", true}, {"Deutsch", false}, {"English ", false}, {"English", true}};
    for (const auto& c : writes) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        w->checklangage->setText(c.text);
        expectLanguage(w, c.english);
    }
    // the two bars are single instances, installed again on each switch
    fw::MenuBar* en = fw::Application::instance()->MenuBar();
    w->checklangage->setText("French");
    w->checklangage->setText("English");
    EXPECT_EQ(fw::Application::instance()->MenuBar(), en);
}

// A switch relabels the toolbar and leaves its icons as they are: an icon made again at each
// caption change was cached again by the icon engine, and every settings load grew the program.
TEST_F(Language, ASwitchKeepsTheToolbarsIcons)
{
    writeSettings(kFrench);
    startProgram();
    class Mainwin* w = Mainwin();
    auto icons = [w] {
        std::vector<qint64> keys;
        for (fw::ToolButton* item : {w->Toolbar11->ToolItem3, w->Toolbar11->ToolItem1, w->Toolbar11->ToolItem7,
                                     w->Toolbar11->ToolItem6, w->Toolbar11->ToolItem2}) {
            EXPECT_FALSE(item->action()->icon().isNull());
            keys.push_back(item->action()->icon().cacheKey());
        }
        return keys;
    };
    const std::vector<qint64> before = icons();
    for (const char* language : {"English", "French", "French"})
        w->checklangage->setText(language);
    EXPECT_EQ(icons(), before);
    EXPECT_EQ(w->Toolbar11->ToolItem3->Caption(), "Ajouter aux Favoris");
}

// A language chosen once the window is open (the first run's assistant) reaches the welcome
// picture while no record is shown; a shown record keeps its backdrop.
TEST_F(Language, AChosenLanguageReachesTheWelcomePicture)
{
    writeSettings(kFrench);
    startProgram();
    class Mainwin* w = Mainwin();
    ASSERT_EQ(w->Backdrop(), fondbienvenueFR());
    const struct {
        const char* language;
        fw::PicturePtr (*welcome)();
    } steps[] = {{"English", fondbienvenueEN}, {"French", fondbienvenueFR}, {"ENGLISH", fondbienvenueEN}};
    for (const auto& c : steps) {
        SCOPED_TRACE(c.language);
        w->checklangage->setText(c.language);
        EXPECT_EQ(w->Backdrop(), c.welcome());
    }
    selectRecord(w->ListBox1->List(0));
    const fw::PicturePtr record = w->Backdrop();
    ASSERT_NE(record, fondbienvenueEN());
    w->checklangage->setText("French");
    EXPECT_EQ(w->Backdrop(), record);
}

TEST_F(Language, EachWriteSchedulesTheSettingsEvenForTheSameLanguage)
{
    writeSettings(kFrench);
    startProgram();
    // the scale holds from the next arming on: the test's own write, not the open's
    fw::Timer::setTimeScale(0.01);
    class Mainwin* w = Mainwin();
    w->checklangage->setText("English");
    const std::string english = bytesOf({.launchCheck = "noupdate", .language = "English"});
    EXPECT_TRUE(pumpUntil([&] { return readFile(prefsPath(kSettings)) == english; }));

    QFile::remove(QString::fromStdString(prefsPath(kSettings)));
    w->checklangage->setText("English");
    expectLanguage(w, true);
    EXPECT_TRUE(pumpUntil([&] { return readFile(prefsPath(kSettings)) == english; }));
}

TEST_F(Language, HalfASecondAfterOpeningTheLanguageIsAppliedWithoutASettingsWrite)
{
    // first run: no settings, the welcome assistant is up; the design texts stand at first
    fw::Timer::setTimeScale(0.01);
    startProgram();
    class Mainwin* w = Mainwin();
    EXPECT_EQ(w->StaticText8->Text(), "Langages :");
    EXPECT_EQ(w->Title(), "");
    ASSERT_TRUE(pumpUntil([w] { return w->Timer2->Mode() == 0; }));
    expectLanguage(w, false);
    EXPECT_EQ(w->Timer3->Mode(), 0) << "applying the language after opening arms no settings write";
    EXPECT_FALSE(settingsExist());
}

TEST_F(Language, TransitionsTurnFromTheOldPictureToTheNewWindow)
{
    writeSettings(kFrench);
    startProgram();
    class Mainwin* w = Mainwin();
    ASSERT_TRUE(
        pumpUntil([w] { return w->frameWidget()->windowHandle() && w->frameWidget()->windowHandle()->isExposed(); }));
    const QImage before = w->frameWidget()->grab(w->contentWidget()->geometry()).toImage();
    kit::seams::clearTransitionCalls();

    // the preferences' order: the field first, then the transition
    w->checklangage->setText("English");
    w->TransitionEN();
    ASSERT_EQ(kit::seams::transitionCalls().size(), 1u);
    const kit::seams::TransitionCall call = kit::seams::transitionCalls()[0];
    EXPECT_EQ(call.window, w);
    EXPECT_EQ(call.type, 9);
    EXPECT_EQ(call.option, 2);
    EXPECT_FALSE(call.hasBackground);
    EXPECT_FALSE(call.hasBackColor);
    EXPECT_TRUE(call.animated);
    EXPECT_FLOAT_EQ(call.invokedSeconds, 1.0f);
    EXPECT_TRUE(call.waited);
    EXPECT_TRUE(call.released);

    // over the window lies the French picture; the window under it is English already
    std::vector<QWidget*> shown = overlays();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->size(), w->contentWidget()->size());
    const QImage first = shown[0]->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(first == before.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(w->StaticText7->Text(), "Compatibility :");

    // the animation runs from the event loop and leaves nothing behind
    fw::Timer::setTimeScale(0.02);
    EXPECT_TRUE(pumpUntil([] { return overlays().empty(); }));

    w->checklangage->setText("French");
    w->TransitionFR();
    ASSERT_EQ(kit::seams::transitionCalls().size(), 2u);
    EXPECT_EQ(kit::seams::transitionCalls()[1].type, 9);
    EXPECT_EQ(kit::seams::transitionCalls()[1].option, 1);
    EXPECT_TRUE(pumpUntil([] { return overlays().empty(); }));
}

TEST_F(Language, AHiddenWindowStillGetsATransitionObject)
{
    writeSettings(kFrench);
    startProgram();
    class Mainwin* w = Mainwin();
    kit::seams::clearTransitionCalls();
    // the welcome assistant hides the main window while it runs
    w->setVisible(false);
    w->checklangage->setText("English");
    w->TransitionEN();
    ASSERT_EQ(kit::seams::transitionCalls().size(), 1u);
    EXPECT_FALSE(kit::seams::transitionCalls()[0].animated);
    EXPECT_TRUE(kit::seams::transitionCalls()[0].released);
    EXPECT_TRUE(overlays().empty());
    w->setVisible(true);
    expectLanguage(w, true);
}

TEST_F(Language, ATransitionOutlivesTheWindowItCovers)
{
    writeSettings(kFrench);
    startProgram();
    // the fade lasts its full second: the window's deletion must come while it still runs, even
    // on a loaded machine
    fw::Timer::setTimeScale(1.0);
    // a notice fades out as it closes: the picture goes on alone and then goes
    class Notice : public fw::Window {
    protected:
        void Layout() override { setSize(200, 80); }
    };
    auto* notice = new Notice();
    notice->buildAndOpen();
    processEvents();
    kit::CGSConnectionMBS connection;
    kit::CGSTransitionRequestMBS request;
    request.TransitionType = kit::CGSFade;
    request.Win = connection.CGSWindow(*notice);
    kit::CGSTransitionPtr t = connection.NewTransition(request);
    ASSERT_TRUE(t);
    t->Invoke(1.0f);
    t->Wait(0.0);
    t->Release();
    t.reset();
    QPointer<QWidget> frame = notice->frameWidget();
    notice->Close();
    EXPECT_TRUE(pumpUntil([&] { return frame.isNull() && looseOverlays() == 1; }))
        << "the fade runs on after the window closed";
    EXPECT_TRUE(pumpUntil([] { return looseOverlays() == 0; }));
}

// The picture outlives its window, not the program: the application's end stops the animation,
// so nothing is left fading over the desktop nor holding itself alive.
TEST_F(Language, TheApplicationsEndStopsATransitionStillRunning)
{
    writeSettings(kFrench);
    startProgram();
    class Notice : public fw::Window {
    protected:
        void Layout() override { setSize(200, 80); }
    };
    auto* notice = new Notice();
    notice->buildAndOpen();
    ASSERT_TRUE(pumpUntil([notice] { return notice->isOnScreen(); }));
    const kit::CGSTransitionPtr t = kit::NewWindowTransition(notice, kit::CGSFade, 0);
    ASSERT_TRUE(t);
    t->Invoke(30.0f);
    t->Release();
    notice->Close();
    ASSERT_TRUE(pumpUntil([] { return looseOverlays() == 1; })) << "the picture goes on alone";
    ASSERT_TRUE(t->animating());

    harness::stop();
    EXPECT_FALSE(t->animating());
    EXPECT_EQ(looseOverlays(), 0);
}

// Qt's own dialogs and buttons follow the interface's language.
TEST_F(Language, QtsOwnTextsFollowTheLanguage)
{
    writeSettings(kFrench);
    startProgram();
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(); };
    EXPECT_EQ(cancel(), "Annuler");
    Mainwin()->checklangage->setText("English");
    EXPECT_EQ(cancel(), "Cancel");
    Mainwin()->checklangage->setText("French");
    EXPECT_EQ(cancel(), "Annuler");
    Mainwin()->checklangage->setText("English");
}
