/*
 * Runs the download window: on opening it builds a file name from the main window's record, starts
 * one HTTP download into the downloads folder, then copies the main window's language into a
 * hidden field whose change retitles the window. Socket callbacks drive the rest. Progress updates
 * the bar and the byte-count line. Completion beeps and hands over to the finished notice. An
 * error closes the window and shows its message afterwards. TargetName turns catalogue text into a
 * name that a file manager shows as written, using two UTF-8 decoding steps.
 */
#include "downloads/Download.h"

#include "carbon/Carbon.h"
#include "components/Design.h"
#include "downloads/AgentDownload.h"
#include "downloads/FormatSize.h"
#include "framework/Lifetimes.h"
#include "framework/System.h"
#include "framework/Timer.h"
#include "shell/MainwinState.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

namespace {

// Seconds without data before a transfer fails. It is read only in Event_Open, so a change affects
// only windows opened after it.
int g_stallTimeout = 80;

// Shown both in the window's first line and in the message box that follows the close.
const char* const kFailedEN =
    "An error occured when trying to download. Please try again later or report to Tallowmarch.";
const char* const kFailedFR =
    "Erreur lors du téléchargement, veuillez rééssayer plus tard ou le signaler à Tallowmarch.";
} // namespace

void Download::setStallTimeout(int seconds) { g_stallTimeout = seconds; }

namespace {
// Length of the well-formed UTF-8 sequence at i (overlong forms and surrogates refused); 0 when there is none.
std::size_t utf8SequenceLength(const fw::String& s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // The lead byte is read before any bound check, so the caller must pass i below s.size().
    const unsigned char b = byte(i);
    // The lead byte gives the length. 0x80–0xC1 are continuation bytes or overlong two-byte leads,
    // and leads above 0xF4 would pass U+10FFFF, so all of these give 0.
    std::size_t n = b < 0x80     ? 1
        : b >= 0xC2 && b <= 0xDF ? 2
        : b >= 0xE0 && b <= 0xEF ? 3
        : b >= 0xF0 && b <= 0xF4 ? 4
                                 : 0;
    // A sequence cut off by the end of the string is refused as well.
    if (n == 0 || i + n > s.size())
        return 0;
    // Every byte after the lead must have the 10xxxxxx form.
    for (std::size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    const unsigned char c = n > 1 ? byte(i + 1) : 0;
    // The second byte's range rules out what the lead alone cannot: overlong forms after 0xE0 and
    // 0xF0, surrogates U+D800–DFFF after 0xED, and code points above U+10FFFF after 0xF4.
    if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F) || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c > 0x8F))
        return 0;
    return n;
}

uint32_t utf8CodePoint(const fw::String& s, std::size_t i, std::size_t n)
{
    // Masks for a lead byte's payload bits, by sequence length; index 0 is never used. Example: C3
    // A9 gives (0xC3 & 0x1F) << 6 | (0xA9 & 0x3F) = 0xE9.
    static const unsigned char kLead[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t cp = static_cast<unsigned char>(s[i]) & kLead[n];
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}
} // namespace

fw::String Download::TargetName(const String& name, const String& version, const String& link)
{
    // The link's last four characters are taken as they are, whether or not they begin with a dot;
    // a link ending in app.zip gives ".zip".
    const String extension = fw::textRight(link, 4);
    String base = name + "-" + version;
    // the extension is kept whole when the name has to be cut
    const std::size_t room = extension.size() < 255 ? 255 - extension.size() : 0;
    // With a 4-byte extension the room is 251, so a 300-byte base is cut to 251 bytes and the
    // whole name is exactly 255.
    if (base.size() > room)
        base = fw::textTruncateBytes(base, room);
    // This cut only acts when the extension alone is 255 bytes or more, because otherwise the base
    // already fits the room.
    const String whole = fw::textTruncateBytes(base + extension, 255);
    // Catalogue texts become a file name: what a file manager would show misleadingly (controls,
    // direction overrides that turn "exe.doc" around) or cannot show (broken UTF-8) is replaced.
    String out;
    out.reserve(whole.size());
    bool leading = true;
    // Each step consumes a whole valid sequence or one stray byte. Either way a refused piece
    // becomes a single '_', so out never grows past whole and stays within 255 bytes.
    for (std::size_t i = 0; i < whole.size();) {
        const std::size_t length = utf8SequenceLength(whole, i);
        const uint32_t cp = length ? utf8CodePoint(whole, i, length) : 0;
        const String piece = length ? whole.substr(i, length) : String(1, whole[i]);
        i += length ? length : 1;
        // Refused: broken bytes, '/', C0 controls including NUL, DEL, C1 controls, and the
        // bidirectional embedding, override and isolate characters U+202A–202E and U+2066–2069.
        const bool unsafe = !length || cp == '/' || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) ||
            (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
        // leading stays true across refused characters, so every '.' or '-' before the first kept
        // character is replaced: "\x01.-app" becomes "___app".
        if (unsafe || (leading && (cp == '.' || cp == '-'))) {
            out += '_';
        } else {
            out += piece;
            leading = false;
        }
    }
    return out;
}

void Download::Layout()
{
    // A fixed 480×73 window. The title is a placeholder, replaced when Event_Open sets the
    // language field.
    setSize(480, 73);
    FrameKind = Document;
    CloseButton = true;
    MinimizeButton = true;
    Resizable = false;
    Placement = 0;
    setTitle("Téléchargement de --");
}

void Download::CreateControls() { _CreateControls0(); }

void Download::_CreateControls0()
{
    const fw::Color black = fw::RGB(0, 0, 0);
    design::label(
        StaticText1, this,
        {.name = "StaticText1", .at = {59, 7, 383, 20}, .text = "Please wait ...", .size = 11, .color = black});
    design::control(Pb_install, this, {.name = "Pb_install", .at = {58, 29, 383, 13}});
    Pb_install->setMaximum(100);
    Pb_install->setValue(0);
    design::label(ST_Install_Etat, this,
                  {.name = "ST_Install_Etat", .at = {59, 43, 383, 20}, .text = "", .size = 10, .color = black});
    design::picture(Canvas2, this, {.name = "Canvas2", .at = {7, 10, 40, 40}, .backdrop = FolderDownloadMask1()});
    design::picture(Canvas4, this, {.name = "Canvas4", .at = {454, 27, 14, 14}, .backdrop = StopDown1Mask()});
    // The field is hidden and only carries the main window's language text, which english() reads.
    // Its text is set at the end of Event_Open.
    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {422, 155, 80, 22}, .text = "", .visible = false});

    // The address and port stay empty here; Get in Event_Open is given the link itself.
    TCPSocket1 = std::make_unique<fw::HTTPSocket>();
    TCPSocket1->setAddress("");
    TCPSocket1->setPort(0);
    TCPSocket1->setYield(false);

    // handlers, bound once the design values are in place
    TCPSocket1->ReceiveProgress = [this](int32_t received, int32_t total, const String& data) {
        TCPSocket1_ReceiveProgress(received, total, data);
    };
    TCPSocket1->Error = [this](int32_t code) { TCPSocket1_Error(code); };
    TCPSocket1->DownloadComplete = [this](const String& url, int32_t status, const fw::InternetHeaders& headers,
                                          const fw::FolderItem& file) {
        TCPSocket1_DownloadComplete(url, status, headers, file);
    };
    TCPSocket1->Connected = [this] { TCPSocket1_Connected(); };
    Canvas4->MouseEnter = [this] { Canvas4_MouseEnter(); };
    Canvas4->MouseExit = [this] { Canvas4_MouseExit(); };
    Canvas4->MouseDown = [this](int x, int y) { return Canvas4_MouseDown(x, y); };
    LangLunavelt->TextChange = [this] { LangLunavelt_TextChange(); };
    AddMenuHandlers();
}

// The hidden field stays empty until Event_Open copies the language after Get has returned. Code
// that can run earlier cannot rely on it, as TCPSocket1_Error shows.
bool Download::english() const { return isEnglish(LangLunavelt->Text()); }

void Download::TCPSocket1_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const String&)
{
    // The bar runs over raw byte counts, and its maximum is reset to the announced total on every
    // call. For 512 of 2048 bytes the line reads "512.00 Bit(s) sur 2.00 Ko".
    Pb_install->setMaximum(totalBytes);
    Pb_install->setValue(bytesReceived);
    ST_Install_Etat->setText(FormatSize(bytesReceived) + " sur " + FormatSize(totalBytes));
    StaticText1->setText(english() ? "Downloading in progress towards the folder Downloads Lunavelt..."
                                   : "Téléchargement vers le dossier Downloads Lunavelt ...");
}

void Download::TCPSocket1_Error(int32_t)
{
    TCPSocket1->Disconnect();
    // a failure inside the opening comes before the window copied the language
    const bool en = isEnglish((LangLunavelt->Text().empty() ? mainwinState()->checklangage : LangLunavelt)->Text());
    // The message is held in a local because MsgBoxLater shows it only after Close has run.
    const String message = en ? kFailedEN : kFailedFR;
    StaticText1->setText(message);
    Close();
    fw::MsgBoxLater(message);
}

void Download::TCPSocket1_DownloadComplete(const String&, int32_t, const fw::InternetHeaders&, const fw::FolderItem&)
{
    // The finished notice is shown before this window closes, and closing also closes the socket
    // through Event_Close.
    fw::System::Beep();
    AgentDownload()->Show();
    Close();
}

void Download::TCPSocket1_Connected()
{
    StaticText1->setText(english() ? "Connecting to server..." : "Connexion au serveur...");
}

// Hovering swaps the stop button's picture, and leaving restores it.
void Download::Canvas4_MouseEnter() { Canvas4->setBackdrop(StopDown2Mask()); }

void Download::Canvas4_MouseExit() { Canvas4->setBackdrop(StopDown1Mask()); }

bool Download::Canvas4_MouseDown(int32_t, int32_t)
{
    // The stop button ends the transfer and the window. As set up in Event_Open, the target is
    // only written once a whole body has arrived.
    TCPSocket1->Close();
    Close();
    return false;
}

void Download::LangLunavelt_TextChange()
{
    // Runs when Event_Open copies the language. The title takes the record name the main window
    // shows at that moment, e.g. "Foo download" or "Téléchargement de Foo".
    const String name = mainwinState()->NameText->Text();
    if (english()) {
        Englishmultilingue();
        setTitle(name + " download");
    } else {
        frenchmultilingue();
        setTitle("Téléchargement de " + name);
    }
}

void Download::AddMenuHandlers()
{
    AddMenuHandler("FenêtreFermer", [this] { return _FenêtreFermer_Action(); });
}

void Download::Event_Open()
{
    // Gives the window the unified title-bar look before the transfer starts.
    carbon::ChangeWindowAttributes(carbon::windowRefOf(this), carbon::kWindowUnifiedLookAttributes, 0);
    MainwinState* main = mainwinState();
    main->IsOpen = true;
    // The folder comes from the main window's download-location field, and the file name comes
    // from TargetName. For example, "App", "1.2" and a link ending ".zip" give "App-1.2.zip".
    const fw::FolderItem folder(downloadsFolderPath(main->CheminDownload->Text()));
    const fw::FolderItem target =
        folder.Child(TargetName(main->NameText->Text(), main->VersionText->Text(), main->DownLinkText));
    // written beside the target and renamed only once the whole body came with a 2xx status; a
    // file the user already has under that name stays, the new one takes a free name
    TCPSocket1->SetSafeReplace(true);
    TCPSocket1->SetKeepExisting(true);
    // The stall timeout is read here, per window.
    TCPSocket1->SetTimeout(g_stallTimeout);
    // the link is named by the catalogue: one from a public server may not reach this machine
    // or its network, as its icon and screenshot may not
    TCPSocket1->SetNamedByPublicOrigin(ServerSettings::webServerIsPublic());
    const fw::WindowGuard guard(this);
    TCPSocket1->Get(main->DownLinkText, target);
    // a target that cannot be made closed the window inside Get, before it was seen
    if (!guard.open())
        return;
    // Setting the language last fires LangLunavelt_TextChange, which sets the title.
    LangLunavelt->setText(main->checklangage->Text());
}

// The stop button, the menu, completion, error and the close box all end in Close, so the socket
// is closed here for all of them.
void Download::Event_Close() { TCPSocket1->Close(); }

bool Download::_FenêtreFermer_Action()
{
    // The menu item closes the window the same way the stop button does.
    Close();
    return false;
}

void Download::Englishmultilingue() { }

void Download::frenchmultilingue() { }

// Returns the framework's implicit instance of the window.
class Download* Download() { return fw::implicitInstance<class Download>(); }
