/*
 * Runs a four-page wizard that downloads the catalogue anew: page 0 welcomes, page 1 asks for
 * confirmation, page 2 shows progress and page 3 reports success. PushButton3_Action starts one
 * HTTP GET into MainwinState::catalogueTarget(). TCPSocket1's ReceiveProgress, DownloadComplete
 * and Error callbacks then drive the bar, the page, the main window's status light and its
 * reinstalling flag. m_downloading stays true from just before the GET until completion, error or
 * close. Event_Close uses it to disconnect a transfer still running and to restore the light saved
 * in m_lightBefore. The main window is hidden on open and shown again on close unless the
 * application is quitting.
 */
#include "setup/assistant.h"

#include "catalogue/core/Catalogue.h"
#include "components/Design.h"
#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/System.h"
#include "shell/MainwinState.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

#include <typeinfo>

namespace {

// Appended to ServerSettings::webURL at each reinstallation.
const char* const kCataloguePath = "/Download/Updates/TallowmarchLunavelt/Freeware.xml";

// the same French text in both languages
const char* const kFailed = "Une erreure c'est produite !";
const char* const kBusyFR = "Une mise à jour de la base de données est en cours de téléchargement. "
                            "Veuillez réessayer lorsqu'elle sera terminée.";
const char* const kBusyEN = "A data base update is being downloaded. Please try again when it is over.";

// The time-out is in seconds. It is read when each download starts, so setStallTimeout affects
// only downloads started afterwards.
int g_stallTimeout = 80;

// Buttons of every page: the right-hand one, then the left-hand one.
constexpr int kRightButton = 477;
// Both buttons are 92 wide: the left spans 367 to 459 and the right 477 to 569, leaving 18 between
// them and 31 to the 600-wide edge.
constexpr int kLeftButton = 367;
constexpr int kButtonTop = 288;
// The text column runs 160 to 580, right of the 128-wide pictures that span 20 to 148.
constexpr int kTextLeft = 160;
constexpr int kTextWidth = 420;

// The socket callbacks and Event_Close use this and test it for null, while handlers driven by the
// user call mainwinState() directly.
MainwinState* liveMainwin() { return liveMainwinState(); }

} // namespace

// Static, so it applies to every assistant window opened later.
void assistant::setStallTimeout(int seconds) { g_stallTimeout = seconds; }

void assistant::Layout()
{
    setSize(600, 327);
    FrameKind = Document;
    Placement = 2;
    Resizable = false;
    CloseButton = false;
    MinimizeButton = true;
    // Replaced by relabel as soon as LangLunavelt receives the language in Event_Open.
    setTitle("Assistant de réinstallation");
}

void assistant::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
}

void assistant::_CreateControls0()
{
    // The frame runs from x -12 to 612 and from y 267 to 331, past both sides and below the
    // 327-high window. It is on no page, so it shows with every page.
    design::control(Placard1, this, {.name = "Placard1", .at = {-12, 267, 624, 64}});
    design::panel(PagePanel1, this, {.name = "PagePanel1", .at = {0, 0, 600, 327}, .pages = 4});
    fw::PagePanel* pages = PagePanel1.get();

    design::picture(Canvas1, this,
                    {.name = "Canvas1", .at = {20, 30, 128, 128}, .backdrop = AssreinstallMask(), .page = {pages, 0}});
    design::label(StaticText1, this,
                  {.name = "StaticText1",
                   .at = {kTextLeft, 30, kTextWidth, 44},
                   .text = "Bienvenue dans l'assistant de réinstallation de la base de données.",
                   .size = 15,
                   .bold = true,
                   .multiline = true,
                   .page = {pages, 0}});
    design::label(
        StaticText2, this,
        {.name = "StaticText2",
         .at = {kTextLeft, 86, kTextWidth, 150},
         .text =
             "Cet assistant va vous permettre de corriger tout problème au niveau du fichier de la base de données de "
             "Tallowmarch Lunavelt. Celui-ci va installer la dernière mise à jour de la base de données.\r\r"
             "Souhaitez-vous continuer la réinstallation ?",
         .multiline = true,
         .page = {pages, 0}});
    design::button(
        PushButton1, this,
        {.name = "PushButton1", .at = {kRightButton, kButtonTop, 92, 20}, .caption = "Continuer", .page = {pages, 0}});
    PushButton1->setDefault(true);
    design::button(
        PushButton2, this,
        {.name = "PushButton2", .at = {kLeftButton, kButtonTop, 92, 20}, .caption = "Annuler", .page = {pages, 0}});

    design::picture(Canvas2, this,
                    {.name = "Canvas2", .at = {20, 30, 128, 128}, .backdrop = AssreinstallMask(), .page = {pages, 1}});
    design::label(
        StaticText3, this,
        {.name = "StaticText3",
         .at = {kTextLeft, 30, kTextWidth, 120},
         .text =
             "Etes-vous certain de vouloir lancer la réinstallation de la base de données de Tallowmarch Lunavelt ? "
             "Cette opération ne supprime pas vos préférences Favoris de Tallowmarch Lunavelt.",
         .multiline = true,
         .page = {pages, 1}});
    design::button(
        PushButton3, this,
        {.name = "PushButton3", .at = {kRightButton, kButtonTop, 92, 20}, .caption = "Continuer", .page = {pages, 1}});
    PushButton3->setDefault(true);
    design::button(
        PushButton4, this,
        {.name = "PushButton4", .at = {kLeftButton, kButtonTop, 92, 20}, .caption = "Annuler", .page = {pages, 1}});
}

void assistant::_CreateControls1()
{
    fw::PagePanel* pages = PagePanel1.get();
    design::picture(Canvas3, this,
                    {.name = "Canvas3", .at = {20, 30, 128, 128}, .backdrop = AssreinstallMask(), .page = {pages, 2}});
    design::label(ST_Install_Etat, this,
                  {.name = "ST_Install_Etat",
                   .at = {kTextLeft, 60, kTextWidth, 22},
                   .text = "Untitled",
                   .size = 14,
                   .bold = true,
                   .page = {pages, 2}});
    design::control(ProgressBar1, this,
                    {.name = "ProgressBar1", .at = {kTextLeft, 96, kTextWidth, 16}, .page = {pages, 2}});
    // The bar starts as a 0 to 100 percentage; ReceiveProgress may switch it to maximum 0 while no
    // length is known.
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(0);
    // Made disabled on the progress page; relabel still captions them with the other Continue and
    // Cancel buttons.
    design::button(PushButton5, this,
                   {.name = "PushButton5",
                    .at = {kRightButton, kButtonTop, 92, 20},
                    .caption = "Continuer",
                    .enabled = false,
                    .page = {pages, 2}});
    design::button(PushButton6, this,
                   {.name = "PushButton6",
                    .at = {kLeftButton, kButtonTop, 92, 20},
                    .caption = "Annuler",
                    .enabled = false,
                    .page = {pages, 2}});

    design::picture(Canvas4, this,
                    {.name = "Canvas4", .at = {20, 30, 128, 128}, .backdrop = AssreinstallMask(), .page = {pages, 3}});
    design::label(StaticText4, this,
                  {.name = "StaticText4",
                   .at = {kTextLeft, 60, kTextWidth, 22},
                   .text = "Réinstallation réussie avec succès !",
                   .size = 14,
                   .bold = true,
                   .page = {pages, 3}});
    design::button(
        PushButton7, this,
        {.name = "PushButton7", .at = {kRightButton, kButtonTop, 92, 20}, .caption = "Fermer", .page = {pages, 3}});
    PushButton7->setDefault(true);

    TCPSocket1 = std::make_unique<fw::HTTPSocket>();
    TCPSocket1->setAddress("");
    TCPSocket1->setPort(0);

    // Placed at x 685, beyond the 600-wide window, and hidden: it only carries the language.
    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {685, 20, 80, 22}, .visible = false});

    // handlers, bound once the design values are in place
    PushButton1->Action = [this] { PushButton1_Action(); };
    PushButton2->Action = [this] { PushButton2_Action(); };
    PushButton3->Action = [this] { PushButton3_Action(); };
    PushButton4->Action = [this] { PushButton4_Action(); };
    PushButton5->Action = [this] { PushButton5_Action(); };
    PushButton6->Action = [this] { PushButton6_Action(); };
    PushButton7->Action = [this] { PushButton7_Action(); };
    TCPSocket1->ReceiveProgress = [this](int32_t received, int32_t total, const String& data) {
        TCPSocket1_ReceiveProgress(received, total, data);
    };
    TCPSocket1->Error = [this](int32_t code) { TCPSocket1_Error(code); };
    TCPSocket1->DownloadComplete = [this](const String& url, int32_t status, const fw::InternetHeaders& headers,
                                          const fw::FolderItem& file) {
        TCPSocket1_DownloadComplete(url, status, headers, file);
    };
    LangLunavelt->TextChange = [this] { LangLunavelt_TextChange(); };
    // the menu bar lives in the main window, hidden while the assistant runs
    AddKeyShortcut("Cmd+Q", [] {
        if (fw::Application* app = fw::Application::instance())
            app->dispatchMenu("FileQuit");
    });
}

bool assistant::english() const { return isEnglish(LangLunavelt->Text()); }

void assistant::Event_Open()
{
    // The language is copied first, and its TextChange relabels every page before the main window
    // is hidden.
    LangLunavelt->setText(mainwinState()->checklangage->Text());
    mainwinState()->setVisible(false);
}

void assistant::LangLunavelt_TextChange()
{
    if (english())
        Englishmultilingue();
    else
        frenchmultilingue();
}

// Only moves to the confirmation page; nothing is downloaded yet.
void assistant::PushButton1_Action() { PagePanel1->setValue(1); }

void assistant::PushButton3_Action()
{
    MainwinState* main = mainwinState();
    // one writer at a time for the one catalogue file
    if (main->catalogueUpdateRunning()) {
        fw::MsgBox(english() ? kBusyEN : kBusyFR);
        return;
    }
    // the bundle's catalogue, or the user's copy where the bundle cannot be written
    const fw::FolderItem target = MainwinState::catalogueTarget();
    // Saved before anything changes the light, since ReceiveProgress overwrites Canvas9 and both
    // Error and Event_Close put this value back.
    m_lightBefore = main->Canvas9->Backdrop();
    // Set before Get because an error raised inside Get runs TCPSocket1_Error, which clears it.
    // The test after Get reads that.
    m_downloading = true;
    main->setCatalogueReinstalling(true);
    // the old catalogue stays until a whole 2xx body that reads as a catalogue replaces it
    TCPSocket1->SetSafeReplace(true);
    TCPSocket1->SetReplaceCheck(
        [](const fw::FolderItem& f) { return catalogue::Catalogue::check(f.NativePath()).isReplacement(); });
    TCPSocket1->SetTimeout(g_stallTimeout);
    MainwinState::limitCatalogueDownload(*TCPSocket1);
    // A failing Get reaches TCPSocket1_Error, which can close this window, so the guard tells
    // whether it is still open afterwards.
    const fw::WindowGuard guard(this);
    TCPSocket1->Get(ServerSettings::webURL(kCataloguePath), target);
    // a target that cannot be written failed inside Get
    if (!guard.open() || !m_downloading)
        return;
    // no button acts here: the socket's time-out, deadline and rate floor end a transfer that stalls
    PagePanel1->setValue(2);
}

void assistant::TCPSocket1_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const String&)
{
    // For example, with 512 of 2048 bytes the share is 100 × 512 / 2048 = 25. The clamp holds 3000
    // of 2048 (146) at 100.
    if (totalBytes > 0) {
        // Set again on each call because an earlier call with no length may have set the maximum
        // to 0.
        ProgressBar1->setMaximum(100);
        const double share = static_cast<double>(ProgressBar1->Maximum()) * bytesReceived / totalBytes;
        ProgressBar1->setValue(std::min(100, std::max(0, fw::toInt32(share))));
    } else {
        // no length announced: an indeterminate bar instead of a percentage
        ProgressBar1->setMaximum(0);
    }
    // The light is changed on every progress call; it is restored from m_lightBefore only on
    // failure or cancel.
    if (MainwinState* main = liveMainwin())
        main->Canvas9->setBackdrop(connexionbaseNonMask());
}

void assistant::TCPSocket1_DownloadComplete(const String&, int32_t, const fw::InternetHeaders&, const fw::FolderItem&)
{
    // Cleared first so that closing from the success page does not disconnect or restore the old
    // light. All parameters go unused.
    m_downloading = false;
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(100);
    PagePanel1->setValue(3);
    if (MainwinState* main = liveMainwin()) {
        main->setCatalogueReinstalling(false);
        // The main window's reinstalling flag is cleared and its Timer1 switched to mode 1.
        main->Timer1->setMode(1);
    }
}

// The catalogue on disk and in memory is the old one still: the light goes back as it was.
void assistant::TCPSocket1_Error(int32_t)
{
    // Cleared before Close below, so Event_Close neither disconnects nor restores the light a
    // second time.
    m_downloading = false;
    if (MainwinState* main = liveMainwin()) {
        main->setCatalogueReinstalling(false);
        main->Canvas9->setBackdrop(m_lightBefore);
    }
    // The window may be gone once the modal message box returns, so Close runs only if the guard
    // still sees it open.
    const fw::WindowGuard guard(this);
    fw::MsgBox(kFailed);
    if (guard.open())
        Close();
}

// Every button that leaves the wizard closes the window, and the cleanup lies in Event_Close.
void assistant::PushButton2_Action() { Close(); }
void assistant::PushButton4_Action() { Close(); }
void assistant::PushButton5_Action() { }
void assistant::PushButton6_Action() { }
void assistant::PushButton7_Action() { Close(); }

// Every way out shows the main window again; a download cut short keeps the old catalogue.
void assistant::Event_Close()
{
    MainwinState* main = liveMainwin();
    // Only a transfer still pending is disconnected. The reinstalling flag and light are undone
    // only here, since completion and error already did their own.
    if (m_downloading) {
        TCPSocket1->Disconnect();
        m_downloading = false;
        if (main) {
            main->setCatalogueReinstalling(false);
            main->Canvas9->setBackdrop(m_lightBefore);
        }
    }
    fw::Application* app = fw::Application::instance();
    // During a quit, for example through the Cmd+Q shortcut, the main window stays hidden.
    if (main && app && !app->quitRequested())
        main->setVisible(true);
}

// Sets the title, five labels, and the Continue, Cancel and Close captions, covering the disabled
// progress-page buttons too.
void assistant::relabel(bool toEnglish)
{
    setTitle(toEnglish ? "Setup" : "Assistant");
    struct Row {
        fw::StaticText* label;
        const char* french;
        const char* english;
    };
    const Row labels[] = {
        {StaticText1.get(), "Bienvenue dans l'assistant de réinstallation de la base de données.",
         "Welcome on the data base reinstallation assistant."},
        {StaticText2.get(),
         "Cet assistant va vous permettre de corriger tout problème au niveau du fichier de la base de données de "
         "Tallowmarch Lunavelt. Celui-ci va installer la dernière mise à jour de la base de données. Souhaitez-vous "
         "continuer la réinstallation ?",
         "This assistant will download the latest data base update and erase the actual one. Do you wish to continue "
         "anyway ?"},
        {StaticText3.get(),
         "Etes-vous certain de vouloir lancer la réinstallation de la base de données de Tallowmarch Lunavelt ? Cette "
         "opération ne supprime pas vos préférences Favoris de Tallowmarch Lunavelt.",
         "Do you really want to reinstall the data base ? This operation will not delete Tallowmarch Lunavelt "
         "preferences"},
        {StaticText4.get(), "Réinstallation réussie avec succès !", "The data base has been reinstalled properly !"},
        {ST_Install_Etat.get(), "Ré-installation de la base ...", "Reinstallation of the base..."},
    };
    for (const Row& r : labels)
        r.label->setText(toEnglish ? r.english : r.french);
    for (fw::PushButton* b : {PushButton1.get(), PushButton3.get(), PushButton5.get()})
        b->setCaption(toEnglish ? "Continue" : "Continuer");
    for (fw::PushButton* b : {PushButton2.get(), PushButton4.get(), PushButton6.get()})
        b->setCaption(toEnglish ? "Cancel" : "Annuler");
    PushButton7->setCaption(toEnglish ? "Close" : "Fermer");
}

void assistant::frenchmultilingue() { relabel(false); }
void assistant::Englishmultilingue() { relabel(true); }

// The function named assistant hides the class name, hence the class keyword in the return type.
class assistant* assistant() { return fw::implicitInstance<class assistant>(); }
