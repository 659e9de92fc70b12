#include "setup/assistantaccueil.h"

#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/Streams.h"
#include "kit/Kit.h"
#include "kit/Transition.h"
#include "setup/DownloadsFolderChoice.h"
#include "setup/PageControls.h"
#include "shell/MainwinState.h"
#include "shell/Pictures.h"

#include <typeinfo>

namespace {

const char* const kFrenchThanks =
    "Nous vous souhaitons la bienvenue dans cette nouvelle version de Tallowmarch Lunavelt. Tallowmarch Software vous "
    "remercie d'avoir choisi et téléchargé Lunavelt pour la recherche de gratuiciels. Cette nouvelle version de "
    "Lunavelt comporte de grandes nouveautés qui sont :\r"
    "\r"
    "• La mise à jour automatique de la base de données\r"
    "• Un système qui référencie les gratuiciels préférés\r"
    "• Proposer des gratuiciels pour la base de données et cela par un simple glisser-déposer\r"
    "• L'impression des fiches techniques\r"
    "• Le nouveau module pour graver les gratuiciels téléchargés avec Lunavelt\r"
    "• Des descriptions encore plus complètes\r"
    "• La possibilité d'envoyer  les fiches techniques à un ami par email\r"
    "• Une nouvelle interface \"look and feel\" Mac OS X\r"
    "• Lunavelt est Multilingue (anglais et français)\r"
    "• Et plein d'autres choses encore : au total, pas moins de 20 nouveautés disponibles !\r"
    "\r"
    "Amusez-vous bien dans cette nouvelle version de Lunavelt !";

const char* const kEnglishThanks =
    "Welcome on this new version of Tallowmarch Lunavelt.  Tallowmarch Software thanks your for your having choosen "
    "and downloaded Lunavelt to search softwares.  This new version of Lunavelt contains big new things :\r"
    "\r"
    "• Automatic update of basic data\r"
    "• System of your favourite softwares\r"
    "• Advises softwares for the databank by a simple drag and drop\r"
    "• Prints technical files\r"
    "• A new module to print the softwares downloaded with Lunavelt\r"
    "• More detailed explanations\r"
    "• The opportunity to e-mail technical files to a friend\r"
    "• New \"look and feel\" Mac OS X interface\r"
    "• Multilingual Lunavelt\r"
    "• More than 20 new other things at disposal";

const char* const kChooseFR =
    "Grâce à cette nouvelle version, Tallowmarch Lunavelt est désormais multilingue. Vous pouvez choisir ci-dessous "
    "une langue :";
const char* const kChooseEN =
    "Thanks to this new version, Tallowmarch Lunavelt is now multilangual. You can choose your language below :";

// Every content page: heading at the top left, text below it, buttons along the bottom.
constexpr int kMargin = 30;
constexpr int kTextWidth = 530;
constexpr int kHeadingTop = 24;
constexpr int kBodyTop = 56;
constexpr int kButtonTop = 432;
constexpr int kButtonWidth = 103;
constexpr int kButtonHeight = 22;
constexpr int kForwardLeft = 590 - kMargin - kButtonWidth;
constexpr int kOtherLeft = kForwardLeft - kButtonWidth - 12;

using pagecontrols::make;

void heading(std::unique_ptr<fw::StaticText>& slot, fw::Window* w, const char* name, fw::PagePanel* panel, int page,
             const char* text)
{
    pagecontrols::label(slot, w, name, panel, page, {kMargin, kHeadingTop, kTextWidth, 22}, 13, true, false, text);
}

void body(std::unique_ptr<fw::StaticText>& slot, fw::Window* w, const char* name, fw::PagePanel* panel, int page,
          int height, const char* text)
{
    pagecontrols::label(slot, w, name, panel, page, {kMargin, kBodyTop, kTextWidth, height}, 12, false, true, text);
}

void button(std::unique_ptr<fw::PushButton>& slot, fw::Window* w, const char* name, fw::PagePanel* panel, int page,
            int left, int top, int width, const char* caption, bool enabled = true)
{
    pagecontrols::button(slot, w, name, panel, page, {left, top, width, kButtonHeight}, caption, enabled);
}

void pathLabel(std::unique_ptr<fw::StaticText>& slot, fw::Window* w, const char* name, fw::PagePanel* panel, int page)
{
    pagecontrols::label(slot, w, name, panel, page, {kMargin, 136, kTextWidth, 20}, 0, true, false, "");
}

void licenceField(std::unique_ptr<fw::EditField>& slot, fw::Window* w, const char* name, fw::PagePanel* panel, int page,
                  const fw::String& text)
{
    slot = std::make_unique<fw::EditField>(w, true);
    slot->Name = name;
    slot->setPage(panel, page);
    slot->setBounds(kMargin, kBodyTop, kTextWidth, kButtonTop - kBodyTop - 14);
    slot->style.TextFont = "Verdana";
    slot->style.TextSize = 11;
    slot->style.TextColor = fw::RGB(0, 0, 0);
    slot->applyStyle();
    slot->setText(text);
    slot->setReadOnly(true);
}

void waitRow(std::unique_ptr<fw::ProgressWheel>& wheel, std::unique_ptr<fw::StaticText>& label, fw::Window* w,
             const char* wheelName, const char* labelName, fw::PagePanel* panel, int page, const char* text)
{
    make(wheel, w, wheelName, panel, page)->setBounds(kMargin, kButtonTop + 3, 16, 16);
    wheel->setVisible(false);
    fw::StaticText* t = make(label, w, labelName, panel, page);
    t->setBounds(kMargin + 22, kButtonTop + 2, 200, 18);
    t->setText(text);
    t->setVisible(false);
}

MainwinState* liveMainwin() { return liveMainwinState(); }

} // namespace

assistantaccueil::String assistantaccueil::LicenceText(const String& language)
{
    fw::Application* app = fw::Application::instance();
    if (!app)
        return {};
    const fw::FolderItem file = app->ExecutableFile()
                                    .Parent()
                                    .Parent()
                                    .Child("Resources")
                                    .Child("licence")
                                    .Child(isEnglish(language) ? "Licence-EN.txt" : "Licence-FR.txt");
    auto in = file.OpenAsTextFile();
    if (!in)
        return {};
    String text = in->ReadAll();
    in->Close();
    // multi-line texts of the program separate their lines with CR
    for (char& c : text)
        if (c == '\n')
            c = '\r';
    return text;
}

void assistantaccueil::Layout()
{
    setBackdrop(FondAssistant2());
    setSize(590, 470);
    FrameKind = Document;
    Placement = 2;
    Resizable = false;
    CloseButton = false;
    MinimizeButton = false;
    setTitle("Welcome to Tallowmarch Lunavelt");
}

void assistantaccueil::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
}

void assistantaccueil::_CreateControls0()
{
    PagePanel1 = std::make_unique<fw::PagePanel>(this, 8);
    fw::PagePanel* pages = PagePanel1.get();
    pages->Name = "PagePanel1";
    pages->setBounds(0, 0, 590, 470);

    heading(StaticText1, this, "StaticText1", pages, 1, "Choose language");
    body(StaticText5, this, "StaticText5", pages, 1, 40, kChooseEN);
    make(PopupMenu2, this, "PopupMenu2", pages, 1)->setBounds(195, 200, 200, 24);
    PopupMenu2->AddRow("Choose...");
    PopupMenu2->AddRow("Français");
    PopupMenu2->AddRow("English");
    PopupMenu2->setListIndex(0);
    button(PushButton1, this, "PushButton1", pages, 1, kForwardLeft, kButtonTop, kButtonWidth, "Continuer", false);

    heading(StaticText2, this, "StaticText2", pages, 2, "Contrat de licence");
    licenceField(EditField1, this, "EditField1", pages, 2, LicenceText("French"));
    button(PushButton4, this, "PushButton4", pages, 2, kOtherLeft, kButtonTop, kButtonWidth, "Refuser");
    button(PushButton5, this, "PushButton5", pages, 2, kForwardLeft, kButtonTop, kButtonWidth, "Accepter");
    waitRow(ProgressWheel1, StaticText6, this, "ProgressWheel1", "StaticText6", pages, 2, "Veuillez patienter");

    heading(StaticText12, this, "StaticText12", pages, 3, "Enregistrement des téléchargements");
    body(StaticText13, this, "StaticText13", pages, 3, 60,
         "Où souhaitez-vous enregistrer les téléchargements de gratuiciels ? Le dossier sera nommé automatiquement "
         "\"Downloads Lunavelt\".");
    pathLabel(StaticText14, this, "StaticText14", pages, 3);
    button(PushButton2, this, "PushButton2", pages, 3, (590 - kButtonWidth) / 2, 200, kButtonWidth, "Choisir");
    button(PushButton9, this, "PushButton9", pages, 3, kForwardLeft, kButtonTop, kButtonWidth, "Continuer", false);

    heading(StaticText3, this, "StaticText3", pages, 4, "Merci !");
    body(StaticText7, this, "StaticText7", pages, 4, kButtonTop - kBodyTop - 14, kFrenchThanks);
    button(PushButton3, this, "PushButton3", pages, 4, kForwardLeft, kButtonTop, kButtonWidth, "Terminer");
    PushButton3->setDefault(true);
}

void assistantaccueil::_CreateControls1()
{
    fw::PagePanel* pages = PagePanel1.get();
    heading(StaticText8, this, "StaticText8", pages, 5, "Licence agreement");
    licenceField(EditField2, this, "EditField2", pages, 5, LicenceText("English"));
    button(PushButton7, this, "PushButton7", pages, 5, kOtherLeft, kButtonTop, kButtonWidth, "Refuse");
    button(PushButton6, this, "PushButton6", pages, 5, kForwardLeft, kButtonTop, kButtonWidth, "Accept");
    waitRow(ProgressWheel2, StaticText9, this, "ProgressWheel2", "StaticText9", pages, 5, "Please wait");

    heading(StaticText15, this, "StaticText15", pages, 6, "Recording of the downloading");
    body(StaticText16, this, "StaticText16", pages, 6, 60,
         "Where do you want to keep downloaded freewares ? The folder will be named  : \"Downloads Lunavelt\"");
    pathLabel(StaticText17, this, "StaticText17", pages, 6);
    button(PushButton10, this, "PushButton10", pages, 6, (590 - kButtonWidth) / 2, 200, kButtonWidth, "Choose");
    button(PushButton12, this, "PushButton12", pages, 6, kForwardLeft, kButtonTop, kButtonWidth, "Continue", false);

    heading(StaticText10, this, "StaticText10", pages, 7, "Thank !");
    body(StaticText11, this, "StaticText11", pages, 7, kButtonTop - kBodyTop - 14, kEnglishThanks);
    button(PushButton8, this, "PushButton8", pages, 7, 590 - kMargin - 80, kButtonTop, 80, "Go !");
    PushButton8->setDefault(true);

    unixpath = std::make_unique<fw::EditField>(this);
    unixpath->Name = "unixpath";
    unixpath->setBounds(640, 20, 80, 22);
    unixpath->setVisible(false);
    unixpath->setEnabled(false);
    TimerFolder = std::make_unique<fw::Timer>();
    TimerFolder->setPeriod(500);
    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setPeriod(1000);

    // handlers, bound once the design values are in place
    PushButton1->Action = [this] { PushButton1_Action(); };
    PushButton3->Action = [this] { PushButton3_Action(); };
    PopupMenu2->Change = [this] { PopupMenu2_Change(); };
    PushButton4->Action = [this] { PushButton4_Action(); };
    PushButton5->Action = [this] { PushButton5_Action(); };
    PushButton6->Action = [this] { PushButton6_Action(); };
    PushButton7->Action = [this] { PushButton7_Action(); };
    PushButton8->Action = [this] { PushButton8_Action(); };
    PushButton2->Action = [this] { PushButton2_Action(); };
    TimerFolder->Action = [this] { TimerFolder_Action(); };
    PushButton9->Action = [this] { PushButton9_Action(); };
    PushButton10->Action = [this] { PushButton10_Action(); };
    PushButton12->Action = [this] { PushButton12_Action(); };
    Timer1->Action = [this] { Timer1_Action(); };
    unixpath->TextChange = [this] { unixpath_TextChange(); };
    // the menu bar lives in the main window, hidden while the assistant runs
    AddKeyShortcut("Cmd+Q", [] {
        if (fw::Application* app = fw::Application::instance())
            app->dispatchMenu("FileQuit");
    });
}

void assistantaccueil::Event_Open()
{
    mainwinState()->setVisible(false);
    PagePanel1->setValue(1);
}

void assistantaccueil::Transition()
{
    if (const kit::CGSTransitionPtr t = kit::NewWindowTransition(this, kit::CGSCube, kit::CGSLeft)) {
        t->Invoke(1.0f);
        t->Wait(0.0);
        t->Release();
    }
}

void assistantaccueil::goTo(int page)
{
    Transition();
    PagePanel1->setValue(page);
}

bool assistantaccueil::englishRun() const { return !fw::textEquals(PushButton1->Caption(), "Continuer"); }

void assistantaccueil::PopupMenu2_Change()
{
    const String text = PopupMenu2->Text();
    if (fw::textEquals(text, "Français")) {
        mainwinState()->checklangage->setText("French");
        PushButton1->setEnabled(true);
        PushButton1->setCaption("Continuer");
        StaticText5->setText(kChooseFR);
        StaticText1->setText("Choisir la langue");
        mainwinState()->TransitionFR();
        setTitle("Bienvenue dans Tallowmarch Lunavelt");
    }
    if (fw::textEquals(text, "English")) {
        mainwinState()->checklangage->setText("English");
        PushButton1->setEnabled(true);
        PushButton1->setCaption("Continue");
        StaticText5->setText(kChooseEN);
        StaticText1->setText("Choose language");
        mainwinState()->TransitionEN();
        setTitle("Welcome to Tallowmarch Lunavelt");
    }
}

void assistantaccueil::PushButton1_Action() { goTo(englishRun() ? 5 : 2); }

void assistantaccueil::PushButton5_Action()
{
    m_accepted = true;
    goTo(3);
}

void assistantaccueil::PushButton6_Action()
{
    m_accepted = true;
    goTo(6);
}

void assistantaccueil::refuse(fw::StaticText& waitLabel, fw::ProgressWheel& wheel)
{
    waitLabel.setVisible(true);
    wheel.setVisible(true);
    mainwinState()->checklangage->setText("");
    Timer1->setMode(1);
}

void assistantaccueil::PushButton4_Action() { refuse(*StaticText6, *ProgressWheel1); }
void assistantaccueil::PushButton7_Action() { refuse(*StaticText9, *ProgressWheel2); }

void assistantaccueil::Timer1_Action()
{
    if (fw::Application* app = fw::Application::instance())
        app->Quit(0);
}

void assistantaccueil::chooseFolder()
{
    const fw::WindowGuard guard(this);
    const fw::FolderItem f = downloadsfolder::choose(*this, englishRun());
    if (!f.IsValid() || !guard.open())
        return;
    run(f);
}

void assistantaccueil::PushButton2_Action() { chooseFolder(); }
void assistantaccueil::PushButton10_Action() { chooseFolder(); }

void assistantaccueil::run(const fw::FolderItem& f)
{
    unixpath->setText(kit::UnixpathMBS(f));
    PushButton9->setEnabled(true);
    PushButton12->setEnabled(true);
}

void assistantaccueil::unixpath_TextChange()
{
    mainwinState()->CheminDownload->setText(unixpath->Text());
    StaticText14->setText(unixpath->Text());
    StaticText17->setText(unixpath->Text());
    TimerFolder->setMode(1);
}

void assistantaccueil::TimerFolder_Action() { downloadsfolder::create(unixpath->Text()); }

void assistantaccueil::PushButton9_Action() { goTo(4); }
void assistantaccueil::PushButton12_Action() { goTo(7); }

void assistantaccueil::finish()
{
    m_finished = true;
    mainwinState()->setVisible(true);
    Close();
}

void assistantaccueil::PushButton3_Action() { finish(); }
void assistantaccueil::PushButton8_Action() { finish(); }

// Leaving before the licence is accepted, by whatever route, leaves no language stored, so
// the assistant comes back at the next launch.
bool assistantaccueil::Event_CancelClose(bool)
{
    MainwinState* main = liveMainwin();
    if (!m_accepted && !m_finished && main && !main->checklangage->Text().empty())
        main->checklangage->setText("");
    return false;
}

void assistantaccueil::Event_Close()
{
    fw::Application* app = fw::Application::instance();
    if (m_finished || !app || app->quitRequested())
        return;
    if (m_accepted) {
        if (MainwinState* main = liveMainwin())
            main->setVisible(true);
        return;
    }
    app->Quit(0);
}

class assistantaccueil* assistantaccueil() { return fw::implicitInstance<class assistantaccueil>(); }
