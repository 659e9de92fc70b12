/*
 * Runs a first-launch welcome over eight PagePanel1 pages. Page 0 holds no control, and Event_Open
 * starts on page 1. Choosing a language in PopupMenu2 stores it in the main window's checklangage
 * and sets PushButton1's caption. englishRun() reads that caption back to choose between two
 * parallel routes, French pages 2, 3, 4 or English pages 5, 6, 7, each being licence, downloads
 * folder and thanks. goTo plays a cube transition before each page switch. m_accepted and
 * m_finished decide, in Event_CancelClose and Event_Close, whether the stored language is cleared,
 * the main window shown or the application quit.
 */
#include "setup/assistantaccueil.h"

#include "components/Design.h"
#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/Streams.h"
#include "kit/Kit.h"
#include "kit/Transition.h"
#include "setup/DownloadsFolderChoice.h"
#include "shell/MainwinState.h"
#include "shell/Pictures.h"

#include <typeinfo>

namespace {

// Shown on page 4. Lines break with "\r", the separator LicenceText also produces.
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

// PopupMenu2_Change swaps kChooseFR and kChooseEN into StaticText5 after a choice.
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
// kForwardLeft is 590 - 30 - 103 = 457, so the forward button ends 30 from the right edge.
// kOtherLeft is 457 - 103 - 12 = 342, ending 12 before it.
constexpr int kForwardLeft = 590 - kMargin - kButtonWidth;
constexpr int kOtherLeft = kForwardLeft - kButtonWidth - 12;

MainwinState* liveMainwin() { return liveMainwinState(); }

} // namespace

// Called at control creation with both "French" and "English", so both licence pages are filled
// before any language is picked.
assistantaccueil::String assistantaccueil::LicenceText(const String& language)
{
    fw::Application* app = fw::Application::instance();
    // An empty String is returned without an Application instance and when the file cannot be
    // opened, leaving that licence field empty.
    if (!app)
        return {};
    // Goes two levels up from the executable, then into Resources/licence. The file is chosen by
    // isEnglish(language).
    const fw::FolderItem file = app->ExecutableFile()
                                    .Parent()
                                    .Parent()
                                    .Child("Resources")
                                    .Child("licence")
                                    .Child(isEnglish(language) ? "Licence-EN.txt" : "Licence-FR.txt");
    // a licence of some pages
    constexpr int64_t kLicenceBytes = 1024 * 1024;
    auto in = file.OpenAsTextFile(kLicenceBytes);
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
    // With no close or minimize button, the window is left only through its pages' buttons or the
    // Cmd+Q shortcut.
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
    fw::PagePanel* pages = design::panel(PagePanel1, this, {.name = "PagePanel1", .at = {0, 0, 590, 470}, .pages = 8});

    design::label(StaticText1, this,
                  {.name = "StaticText1",
                   .at = {kMargin, kHeadingTop, kTextWidth, 22},
                   .text = "Choose language",
                   .size = 13,
                   .bold = true,
                   .page = {pages, 1}});
    design::label(StaticText5, this,
                  {.name = "StaticText5",
                   .at = {kMargin, kBodyTop, kTextWidth, 40},
                   .text = kChooseEN,
                   .size = 12,
                   .multiline = true,
                   .page = {pages, 1}});
    // The "Choose..." row matches neither test in PopupMenu2_Change, so PushButton1 stays disabled
    // until French or English is chosen.
    design::popup(PopupMenu2, this,
                  {.name = "PopupMenu2",
                   .at = {195, 200, 200, 24},
                   .rows = {"Choose...", "Français", "English"},
                   .page = {pages, 1}});
    // Its caption "Continuer" is also the French marker that englishRun reads.
    design::button(PushButton1, this,
                   {.name = "PushButton1",
                    .at = {kForwardLeft, kButtonTop, kButtonWidth, kButtonHeight},
                    .caption = "Continuer",
                    .enabled = false,
                    .page = {pages, 1}});

    design::label(StaticText2, this,
                  {.name = "StaticText2",
                   .at = {kMargin, kHeadingTop, kTextWidth, 22},
                   .text = "Contrat de licence",
                   .size = 13,
                   .bold = true,
                   .page = {pages, 2}});
    // The height 432 - 56 - 14 = 362 ends the licence 14 above the button row.
    design::field(EditField1, this,
                  {.name = "EditField1",
                   .at = {kMargin, kBodyTop, kTextWidth, kButtonTop - kBodyTop - 14},
                   .text = LicenceText("French"),
                   .font = "Verdana",
                   .size = 11,
                   .color = fw::RGB(0, 0, 0),
                   .multiline = true,
                   .readOnly = true,
                   .page = {pages, 2}});
    design::button(PushButton4, this,
                   {.name = "PushButton4",
                    .at = {kOtherLeft, kButtonTop, kButtonWidth, kButtonHeight},
                    .caption = "Refuser",
                    .page = {pages, 2}});
    design::button(PushButton5, this,
                   {.name = "PushButton5",
                    .at = {kForwardLeft, kButtonTop, kButtonWidth, kButtonHeight},
                    .caption = "Accepter",
                    .page = {pages, 2}});
    // The wheel and the wait label stay hidden until refuse shows them.
    design::control(
        ProgressWheel1, this,
        {.name = "ProgressWheel1", .at = {kMargin, kButtonTop + 3, 16, 16}, .visible = false, .page = {pages, 2}});
    design::label(StaticText6, this,
                  {.name = "StaticText6",
                   .at = {kMargin + 22, kButtonTop + 2, 200, 18},
                   .text = "Veuillez patienter",
                   .visible = false,
                   .page = {pages, 2}});

    design::label(StaticText12, this,
                  {.name = "StaticText12",
                   .at = {kMargin, kHeadingTop, kTextWidth, 22},
                   .text = "Enregistrement des téléchargements",
                   .size = 13,
                   .bold = true,
                   .page = {pages, 3}});
    design::label(
        StaticText13, this,
        {.name = "StaticText13",
         .at = {kMargin, kBodyTop, kTextWidth, 60},
         .text =
             "Où souhaitez-vous enregistrer les téléchargements de gratuiciels ? Le dossier sera nommé automatiquement "
             "\"Downloads Lunavelt\".",
         .size = 12,
         .multiline = true,
         .page = {pages, 3}});
    // Empty until unixpath_TextChange accepts a path.
    design::label(
        StaticText14, this,
        {.name = "StaticText14", .at = {kMargin, 136, kTextWidth, 20}, .text = "", .bold = true, .page = {pages, 3}});
    // Centred: (590 - 103) / 2 = 243 with integer division.
    design::button(PushButton2, this,
                   {.name = "PushButton2",
                    .at = {(590 - kButtonWidth) / 2, 200, kButtonWidth, kButtonHeight},
                    .caption = "Choisir",
                    .page = {pages, 3}});
    // Disabled until run, so the thanks page cannot be reached before a folder is picked.
    design::button(PushButton9, this,
                   {.name = "PushButton9",
                    .at = {kForwardLeft, kButtonTop, kButtonWidth, kButtonHeight},
                    .caption = "Continuer",
                    .enabled = false,
                    .page = {pages, 3}});

    design::label(StaticText3, this,
                  {.name = "StaticText3",
                   .at = {kMargin, kHeadingTop, kTextWidth, 22},
                   .text = "Merci !",
                   .size = 13,
                   .bold = true,
                   .page = {pages, 4}});
    design::label(StaticText7, this,
                  {.name = "StaticText7",
                   .at = {kMargin, kBodyTop, kTextWidth, kButtonTop - kBodyTop - 14},
                   .text = kFrenchThanks,
                   .size = 12,
                   .multiline = true,
                   .page = {pages, 4}});
    design::button(PushButton3, this,
                   {.name = "PushButton3",
                    .at = {kForwardLeft, kButtonTop, kButtonWidth, kButtonHeight},
                    .caption = "Terminer",
                    .page = {pages, 4}});
    PushButton3->setDefault(true);
}

void assistantaccueil::_CreateControls1()
{
    fw::PagePanel* pages = PagePanel1.get();
    design::label(StaticText8, this,
                  {.name = "StaticText8",
                   .at = {kMargin, kHeadingTop, kTextWidth, 22},
                   .text = "Licence agreement",
                   .size = 13,
                   .bold = true,
                   .page = {pages, 5}});
    design::field(EditField2, this,
                  {.name = "EditField2",
                   .at = {kMargin, kBodyTop, kTextWidth, kButtonTop - kBodyTop - 14},
                   .text = LicenceText("English"),
                   .font = "Verdana",
                   .size = 11,
                   .color = fw::RGB(0, 0, 0),
                   .multiline = true,
                   .readOnly = true,
                   .page = {pages, 5}});
    design::button(PushButton7, this,
                   {.name = "PushButton7",
                    .at = {kOtherLeft, kButtonTop, kButtonWidth, kButtonHeight},
                    .caption = "Refuse",
                    .page = {pages, 5}});
    design::button(PushButton6, this,
                   {.name = "PushButton6",
                    .at = {kForwardLeft, kButtonTop, kButtonWidth, kButtonHeight},
                    .caption = "Accept",
                    .page = {pages, 5}});
    design::control(
        ProgressWheel2, this,
        {.name = "ProgressWheel2", .at = {kMargin, kButtonTop + 3, 16, 16}, .visible = false, .page = {pages, 5}});
    design::label(StaticText9, this,
                  {.name = "StaticText9",
                   .at = {kMargin + 22, kButtonTop + 2, 200, 18},
                   .text = "Please wait",
                   .visible = false,
                   .page = {pages, 5}});

    design::label(StaticText15, this,
                  {.name = "StaticText15",
                   .at = {kMargin, kHeadingTop, kTextWidth, 22},
                   .text = "Recording of the downloading",
                   .size = 13,
                   .bold = true,
                   .page = {pages, 6}});
    design::label(
        StaticText16, this,
        {.name = "StaticText16",
         .at = {kMargin, kBodyTop, kTextWidth, 60},
         .text = "Where do you want to keep downloaded freewares ? The folder will be named  : \"Downloads Lunavelt\"",
         .size = 12,
         .multiline = true,
         .page = {pages, 6}});
    design::label(
        StaticText17, this,
        {.name = "StaticText17", .at = {kMargin, 136, kTextWidth, 20}, .text = "", .bold = true, .page = {pages, 6}});
    design::button(PushButton10, this,
                   {.name = "PushButton10",
                    .at = {(590 - kButtonWidth) / 2, 200, kButtonWidth, kButtonHeight},
                    .caption = "Choose",
                    .page = {pages, 6}});
    design::button(PushButton12, this,
                   {.name = "PushButton12",
                    .at = {kForwardLeft, kButtonTop, kButtonWidth, kButtonHeight},
                    .caption = "Continue",
                    .enabled = false,
                    .page = {pages, 6}});

    design::label(StaticText10, this,
                  {.name = "StaticText10",
                   .at = {kMargin, kHeadingTop, kTextWidth, 22},
                   .text = "Thank !",
                   .size = 13,
                   .bold = true,
                   .page = {pages, 7}});
    design::label(StaticText11, this,
                  {.name = "StaticText11",
                   .at = {kMargin, kBodyTop, kTextWidth, kButtonTop - kBodyTop - 14},
                   .text = kEnglishThanks,
                   .size = 12,
                   .multiline = true,
                   .page = {pages, 7}});
    // The Go button is 80 wide at 590 - 30 - 80 = 480, so it ends at the same margin as the other
    // forward buttons.
    design::button(PushButton8, this,
                   {.name = "PushButton8",
                    .at = {590 - kMargin - 80, kButtonTop, 80, kButtonHeight},
                    .caption = "Go !",
                    .page = {pages, 7}});
    PushButton8->setDefault(true);

    // Placed at x 640, past the 590-wide window, and hidden; run fills it.
    design::field(unixpath, this, {.name = "unixpath", .at = {640, 20, 80, 22}, .visible = false, .enabled = false});
    // No mode is set here: unixpath_TextChange and refuse are what switch TimerFolder and Timer1
    // on.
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
    // The main window is hidden while the assistant runs and comes back through finish or
    // Event_Close.
    mainwinState()->setVisible(false);
    PagePanel1->setValue(1);
}

void assistantaccueil::Transition()
{
    // When NewWindowTransition yields nothing, the page just changes without animation. Release
    // runs only for a transition that was made.
    if (const kit::CGSTransitionPtr t = kit::NewWindowTransition(this, kit::CGSCube, kit::CGSLeft)) {
        t->Invoke(1.0f);
        t->Wait(0.0);
        t->Release();
    }
}

void assistantaccueil::goTo(int page)
{
    Transition();
    // The transition is invoked and waited on before the page value changes.
    PagePanel1->setValue(page);
}

// For example, after "English" is chosen the caption reads "Continue", so this is true and
// PushButton1 leads to page 5. Before any choice the caption is "Continuer", which counts as
// French.
bool assistantaccueil::englishRun() const { return !fw::textEquals(PushButton1->Caption(), "Continuer"); }

void assistantaccueil::PopupMenu2_Change()
{
    // Both tests compare the popup's text, so "Choose..." changes nothing. Each branch stores the
    // language in the main window, where it stays unless it is cleared on refusal or early close.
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

// Page 5 is the English licence, and page 2 the French one.
void assistantaccueil::PushButton1_Action() { goTo(englishRun() ? 5 : 2); }

void assistantaccueil::PushButton5_Action()
{
    // Set before the page change; Event_Close then shows the main window again instead of
    // quitting.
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
    // The wait label and wheel show during Timer1's period before the quit.
    waitLabel.setVisible(true);
    wheel.setVisible(true);
    // Clearing the language leaves m_accepted false, so the assistant comes back at the next
    // launch.
    mainwinState()->checklangage->setText("");
    // Switching Timer1 to mode 1 leads to Timer1_Action, which quits the application.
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
    // Same guard as in Prefs: the window may close while the modal chooser runs. englishRun picks
    // the chooser's language.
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
    // Both routes' forward buttons are enabled, although only one of them is on the current route.
    PushButton9->setEnabled(true);
    PushButton12->setEnabled(true);
}

void assistantaccueil::unixpath_TextChange()
{
    // the field takes text from outside the chooser too (an accessibility client): a path the
    // settings would keep cut never becomes the downloads folder
    if (!downloadsfolder::keepable(unixpath->Text(), englishRun()))
        return;
    // An accepted path goes to the main window and to both routes' labels, so whichever route is
    // shown displays it.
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
    // Set before Close so that Event_Close returns early and Event_CancelClose keeps the stored
    // language. The main window is shown first.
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
    // For example, Cmd+Q on the English licence page finds m_accepted false and "English" stored,
    // and clears it. The emptiness test skips a redundant setText.
    if (!m_accepted && !m_finished && main && !main->checklangage->Text().empty())
        main->checklangage->setText("");
    return false;
}

void assistantaccueil::Event_Close()
{
    fw::Application* app = fw::Application::instance();
    // Nothing is done after finish, without an Application instance, or during a quit already
    // under way.
    if (m_finished || !app || app->quitRequested())
        return;
    if (m_accepted) {
        if (MainwinState* main = liveMainwin())
            main->setVisible(true);
        return;
    }
    // A window closed before the licence was accepted ends the application.
    app->Quit(0);
}

// The function named assistantaccueil hides the class name, hence the class keyword in the return
// type.
class assistantaccueil* assistantaccueil() { return fw::implicitInstance<class assistantaccueil>(); }
