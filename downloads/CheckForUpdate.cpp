#include "downloads/CheckForUpdate.h"

#include "downloads/FormatSize.h"
#include "framework/Lifetimes.h"
#include "framework/MessageDialog.h"
#include "framework/System.h"
#include "shell/MainwinState.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

#include <algorithm>

namespace {

// Seconds before the version query gives up.
int g_queryTimeout = 80;
constexpr int kBarMaximum = 100;
const fw::Color kSearchGrey = fw::RGB(0x7E, 0x7E, 0x7E);

const UpdateCheckWindow::Design kManualDesign = {
    483,
    170,
    fw::Window::Sheet,
    true,
    true,
    5000,
    false,
    /* PagePanel1 */ {0, 0, 483, 170},
    /* ProgressWheel3 */ {224, 53, 35, 33},
    /* StaticText3 */ {95, 98, 292, 20},
    /* ST_Install_Etat */ {61, 63, 373, 20},
    /* ProgressBar1 */ {61, 87, 373, 20},
    /* PushButton6 */ {354, 119, 80, 20},
    /* Canvas2 */ {32, 44, 45, 42},
    /* StaticText4 */ {85, 51, 312, 28},
    /* StaticText5 */ {85, 91, 351, 26},
    /* PushButton2 */ {354, 119, 80, 20},
    /* Canvas3 */ {32, 44, 45, 42},
    /* StaticText6 */ {85, 51, 312, 28},
    /* StaticText7 */ {85, 91, 351, 26},
    /* PushButton3 */ {354, 119, 80, 20},
};

// A failed image download is told in English whatever the language: the code goes between the two.
const char* const kImageFailed = "An error has occured (";
const char* const kImageFailedEnd = "). Please contact the developer.";

// The only window that may be writing the Desktop image right now.
UpdateCheckWindow* g_imageDownloader = nullptr;

} // namespace

struct UpdateCheckTexts {
    const char* action;
    const char* alternate;
    const char* message;
    const char* explanation;
    const char* notConnected;
};

namespace {
const UpdateCheckTexts kCheckFrench = {
    "Télécharger",
    "Plus tard",
    "Une nouvelle version de Tallowmarch Lunavelt est disponible au téléchargement.",
    "Cette nouvelle version inclue des nouveautés et corriges certains problèmes rapportés.",
    "Tallowmarch Lunavelt a détecté une erreur lors de la connexion au service Update Tallowmarch. "
    "Veuillez vérifier vos configurations et essayez encore.",
};
const UpdateCheckTexts kCheckEnglish = {
    "Download",
    "Later",
    "A new version is available for Tallowmarch Lunavelt.",
    "This new version includes new features and fixes some bugs.",
    "An error occured while trying to connect to the server. Please check your internet connection or try "
    "again later.",
};
} // namespace

namespace {

bool wholeNumber(const fw::String& s) { return !s.empty() && s.find_first_not_of("0123456789") == fw::String::npos; }

fw::String trimmed(const fw::String& s)
{
    const char* blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == fw::String::npos)
        return "";
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

} // namespace

// A version file ends with a line end as often as not, and "13" is older than "120": the
// trimmed texts are compared, as numbers when both are whole numbers.
bool isNewerProgramVersion(const fw::String& body)
{
    const fw::String version = trimmed(body);
    const fw::String ours = kProgramVersion;
    if (wholeNumber(version) && wholeNumber(ours)) {
        const fw::String a = version.substr(std::min(version.find_first_not_of('0'), version.size()));
        const fw::String b = ours.substr(std::min(ours.find_first_not_of('0'), ours.size()));
        return a.size() != b.size() ? a.size() > b.size() : a > b;
    }
    return fw::textCompare(version, ours) > 0;
}

void UpdateCheckWindow::setQueryTimeout(int seconds) { g_queryTimeout = seconds; }

UpdateCheckWindow::UpdateCheckWindow(const Design& design)
    : m_design(design)
{ }

UpdateCheckWindow::~UpdateCheckWindow()
{
    if (g_imageDownloader == this)
        g_imageDownloader = nullptr;
}

void UpdateCheckWindow::Layout()
{
    setSize(m_design.width, m_design.height);
    FrameKind = m_design.frameKind;
    CloseButton = m_design.closeButton;
    MinimizeButton = true;
    Resizable = false;
    MenuBarVisible = true;
    Placement = 2;
    setTitle(" ");
    setVisible(m_design.visible);
}

void UpdateCheckWindow::CreateControls() { _CreateControls0(); }

void UpdateCheckWindow::_CreateControls0()
{
    const Design& d = m_design;
    const auto page = [this](int index) { return design::Page{PagePanel1.get(), index}; };
    auto picture = [&](std::unique_ptr<fw::Canvas>& slot, const char* name, const Place& at, int index) {
        design::picture(slot, this, {.name = name, .at = at, .backdrop = okupdatenoir(), .page = page(index)});
    };

    DSocket = std::make_unique<fw::HTTPSocket>();
    DSocket->setAddress("");
    DSocket->setPort(0);
    DSocket->setYield(false);
    // the image reaches the Desktop only whole, and never as an error page, nor over a file
    // already there: it then takes a free name ("Lunavelt 2.dmg")
    DSocket->SetSafeReplace(true);
    DSocket->SetKeepExisting(true);

    design::panel(PagePanel1, this, {.name = "PagePanel1", .at = d.PagePanel1, .pages = 4});
    design::control(ProgressWheel3, this, {.name = "ProgressWheel3", .at = d.ProgressWheel3, .page = page(0)});
    design::label(StaticText3, this,
                  {.name = "StaticText3",
                   .at = d.StaticText3,
                   .text = "Recherche d'une mise à jour ...",
                   .size = 18,
                   .bold = true,
                   .align = 2,
                   .color = kSearchGrey,
                   .page = page(0)});
    design::label(
        ST_Install_Etat, this,
        {.name = "ST_Install_Etat", .at = d.ST_Install_Etat, .text = "Téléchargement en cours...", .page = page(1)});
    design::control(ProgressBar1, this, {.name = "ProgressBar1", .at = d.ProgressBar1, .page = page(1)});
    ProgressBar1->setMaximum(kBarMaximum);
    ProgressBar1->setValue(0);

    design::button(PushButton6, this,
                   {.name = "PushButton6", .at = d.PushButton6, .caption = "Annuler", .page = page(1)});
    picture(Canvas2, "Canvas2", d.Canvas2, 2);
    design::label(StaticText4, this,
                  {.name = "StaticText4",
                   .at = d.StaticText4,
                   .text = "Mise à jour Lunavelt.",
                   .size = 15,
                   .bold = true,
                   .page = page(2)});
    design::label(StaticText5, this,
                  {.name = "StaticText5",
                   .at = d.StaticText5,
                   .text = "La nouvelle version se trouve sur votre bureau.",
                   .multiline = true,
                   .page = page(2)});
    design::button(PushButton2, this,
                   {.name = "PushButton2", .at = d.PushButton2, .caption = "OK", .isDefault = true, .page = page(2)});
    picture(Canvas3, "Canvas3", d.Canvas3, 3);
    design::label(StaticText6, this,
                  {.name = "StaticText6",
                   .at = d.StaticText6,
                   .text = "Mise à jour Lunavelt.",
                   .size = 15,
                   .bold = true,
                   .page = page(3)});
    design::label(StaticText7, this,
                  {.name = "StaticText7",
                   .at = d.StaticText7,
                   .text = "Vous avez la toute dernière version de Lunavelt.",
                   .multiline = true,
                   .page = page(3)});
    design::button(PushButton3, this,
                   {.name = "PushButton3", .at = d.PushButton3, .caption = "OK", .isDefault = true, .page = page(3)});

    TimerFR = std::make_unique<fw::Timer>();
    TimerFR->setMode(0);
    TimerFR->setPeriod(d.timerPeriod);

    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {637, 111, 80, 22}, .text = "", .visible = false});

    TimerEN = std::make_unique<fw::Timer>();
    TimerEN->setMode(0);
    TimerEN->setPeriod(d.timerPeriod);

    PagePanel1->setValue(0);

    // handlers, bound once the design values are in place
    DSocket->Error = [this](int32_t code) { DSocket_Error(code); };
    DSocket->DownloadComplete = [this](const String& url, int32_t status, const fw::InternetHeaders& headers,
                                       const fw::FolderItem& file) {
        DSocket_DownloadComplete(url, status, headers, file);
    };
    DSocket->ReceiveProgress = [this](int32_t received, int32_t total, const String& data) {
        DSocket_ReceiveProgress(received, total, data);
    };
    PushButton6->Action = [this] { PushButton6_Action(); };
    PushButton2->Action = [this] { PushButton2_Action(); };
    PushButton3->Action = [this] { PushButton3_Action(); };
    TimerFR->Action = [this] { TimerFR_Action(); };
    LangLunavelt->TextChange = [this] { LangLunavelt_TextChange(); };
    TimerEN->Action = [this] { TimerEN_Action(); };
    AddMenuHandlers();
}

void UpdateCheckWindow::AddMenuHandlers()
{
    AddMenuHandler("FenêtreFermer", [this] { return _FenêtreFermer_Action(); });
}

// The start-up check opens before the main window has read its settings: the language comes
// from them all the same.
void UpdateCheckWindow::Event_Open() { LangLunavelt->setText(mainwinState()->interfaceLanguage()); }

void UpdateCheckWindow::Event_Close()
{
    // a closed window checks nothing more, and a cut image leaves no file behind
    TimerFR->setMode(0);
    TimerEN->setMode(0);
    m_query->Disconnect();
    DSocket->Disconnect();
    if (g_imageDownloader == this)
        g_imageDownloader = nullptr;
}

void UpdateCheckWindow::LangLunavelt_TextChange()
{
    if (isEnglish(LangLunavelt->Text()))
        Englishmultilingue();
    else
        frenchmultilingue();
}

void UpdateCheckWindow::frenchmultilingue()
{
    StaticText3->setText("Recherche d'une mise à jour ...");
    ST_Install_Etat->setText("Téléchargement en cours...");
    PushButton6->setCaption("Annuler");
    StaticText4->setText("Mise à jour Lunavelt.");
    StaticText6->setText("Mise à jour Lunavelt.");
    StaticText5->setText("La nouvelle version se trouve sur votre bureau.");
    StaticText7->setText("Vous avez la toute dernière version de Lunavelt.");
    TimerFR->setMode(1);
}

void UpdateCheckWindow::Englishmultilingue()
{
    StaticText3->setText("Check for update...");
    ST_Install_Etat->setText("Downloading in progress...");
    PushButton6->setCaption("Cancel");
    StaticText4->setText("Update Lunavelt.");
    StaticText6->setText("Update Lunavelt.");
    StaticText5->setText("The newest version is now on your desktop.");
    StaticText7->setText("You already have the latest version of Lunavelt");
    TimerEN->setMode(1);
}

void UpdateCheckWindow::TimerFR_Action() { runCheck(kCheckFrench); }

void UpdateCheckWindow::TimerEN_Action() { runCheck(kCheckEnglish); }

void UpdateCheckWindow::runCheck(const UpdateCheckTexts& texts)
{
    if (!fw::System::Network::IsConnected()) {
        tellNotConnected(texts);
        return;
    }
    // the window goes on answering while the server does not
    const UpdateCheckTexts* language = &texts;
    m_query->Query(ServerSettings::webURL(kProgramVersionPath), g_queryTimeout,
                   [this, guard = fw::WindowGuard(this), language](const String& body) {
                       if (guard.open())
                           versionAnswered(*language, body);
                   });
}

void UpdateCheckWindow::versionAnswered(const UpdateCheckTexts& texts, const String& body)
{
    if (!m_query->LastQueryComplete()) {
        // no whole answer says nothing about the version: never "you have the latest"
        checkFailed(texts);
        return;
    }
    if (!isNewerProgramVersion(body)) {
        noNewerVersion();
        return;
    }

    fw::MessageDialog dialog;
    dialog.Icon = 2;
    dialog.ActionButton.Caption = texts.action;
    dialog.CancelButton.Visible = false;
    dialog.AlternateActionButton.Visible = true;
    dialog.AlternateActionButton.Caption = texts.alternate;
    dialog.Message = texts.message;
    dialog.Explanation = texts.explanation;
    const fw::WindowGuard guard(this);
    fw::MessageDialogButton* pressed = dialog.ShowModal();
    // the window may have been closed while the dialog was up
    if (!guard.open())
        return;
    if (pressed == &dialog.ActionButton)
        acceptOffer();
    else if (pressed == &dialog.AlternateActionButton)
        Close();
}

void UpdateCheckWindow::checkFailed(const UpdateCheckTexts& texts)
{
    // at launch a failed check is worth no window: it would stand over the first one the user sees
    if (m_design.startup)
        Close();
    else
        tellNotConnected(texts);
}

// The manual window stays on its searching page, closed by its close box or the Close item;
// the start-up one stays hidden until the program quits.
void UpdateCheckWindow::tellNotConnected(const UpdateCheckTexts& texts) { fw::MsgBox(texts.notConnected); }

UpdateCheckWindow* UpdateCheckWindow::imageDownloadElsewhere() const
{
    // a window lets go of the image when it closes
    if (g_imageDownloader && g_imageDownloader != this && g_imageDownloader->DSocket->IsConnected())
        return g_imageDownloader;
    return nullptr;
}

void UpdateCheckWindow::acceptOffer()
{
    if (UpdateCheckWindow* running = imageDownloadElsewhere()) {
        // one image download at a time: the window already fetching it comes forward instead
        running->Show();
        Close();
        return;
    }
    if (m_design.startup)
        setVisible(true);
    const fw::WindowGuard guard(this);
    // a target that cannot be made shows its box inside Download, over the searching page
    Download();
    if (!guard.open())
        return;
    PagePanel1->setValue(1);
}

void UpdateCheckWindow::noNewerVersion()
{
    if (m_design.startup)
        Close();
    else
        PagePanel1->setValue(3);
}

void UpdateCheckWindow::Download()
{
    if (UpdateCheckWindow* running = imageDownloadElsewhere()) {
        running->Show();
        Close();
        return;
    }
    const fw::FolderItem target = fw::SpecialFolder::Desktop().Child(kProgramImageName);
    g_imageDownloader = this;
    DSocket->Get(ServerSettings::webURL(kProgramImagePath), target);
}

void UpdateCheckWindow::DSocket_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const String&)
{
    const bool english = isEnglish(LangLunavelt->Text());
    if (totalBytes > 0) {
        ProgressBar1->setMaximum(kBarMaximum);
        ProgressBar1->setValue(DownloadPercentage(ProgressBar1->Maximum(), bytesReceived, totalBytes));
    } else {
        // no length announced: no percentage to divide out, the bar only shows activity
        ProgressBar1->setMaximum(0);
    }
    ST_Install_Etat->setText(String(english ? "Download : " : "Téléchargement : ") + FormatSize(bytesReceived) +
                             (english ? " on " : " sur ") + FormatSize(totalBytes));
}

void UpdateCheckWindow::DSocket_DownloadComplete(const String&, int32_t, const fw::InternetHeaders&,
                                                 const fw::FolderItem&)
{
    if (g_imageDownloader == this)
        g_imageDownloader = nullptr;
    PagePanel1->setValue(2);
}

void UpdateCheckWindow::DSocket_Error(int32_t code)
{
    if (g_imageDownloader == this)
        g_imageDownloader = nullptr;
    // a bar without a length would go on showing activity when nothing moves
    if (ProgressBar1->Maximum() == 0) {
        ProgressBar1->setMaximum(kBarMaximum);
        ProgressBar1->setValue(0);
    }
    fw::MsgBox(kImageFailed + fw::Str(code) + kImageFailedEnd);
}

void UpdateCheckWindow::PushButton6_Action() { Close(); }
void UpdateCheckWindow::PushButton2_Action() { Close(); }
void UpdateCheckWindow::PushButton3_Action() { Close(); }

bool UpdateCheckWindow::_FenêtreFermer_Action()
{
    Close();
    return false;
}

CheckForUpdate::CheckForUpdate()
    : UpdateCheckWindow(kManualDesign)
{ }

class CheckForUpdate* CheckForUpdate() { return fw::implicitInstance<class CheckForUpdate>(); }
