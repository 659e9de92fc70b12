/*
 * Builds the hidden SMTP settings block that mail forms share, fills it from the design and
 * ServerSettings, and turns its fields into a queued message that SendFormMail sends.
 * createMailSettingsBlock must run before createLanguageField and bindMailSettingsBlock, since
 * binding reaches into both the socket and the language field. Each socket failure first clears
 * the queue. Attachment failures become a refusal in the form's language naming the file. When a
 * form closes mid-send, keepSendingAfterClose hands the busy socket to the application and puts a
 * fresh one in the form.
 */
#include "mail/MailSettingsBlock.h"

#include "components/Design.h"
#include "framework/Lifetimes.h"
#include "framework/System.h"
#include "framework/Window.h"
#include "shell/MainwinState.h"
#include "shell/ServerSettings.h"

namespace MailAddresses {
const char* const kDeveloper = "lunavelt.dev@tallowmarch.example";
const char* const kContact = "contact@tallowmarch.example";
const char* const kNoReply = "noreply@tallowmarch.example";
} // namespace MailAddresses

// The grey of sendingLabel's text.
const fw::Color kMailGrey = fw::RGB(0x7E, 0x7E, 0x7E);

namespace {

using String = fw::String;

// Only spaces and tabs are trimmed; a text made of blanks alone gives the empty string.
String trimmedBlanks(const String& s)
{
    const auto a = s.find_first_not_of(" \t");
    if (a == String::npos)
        return String();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

} // namespace

MailSettingsBlock::~MailSettingsBlock() = default;

std::vector<fw::String> splitAddressEntries(const fw::String& text)
{
    std::vector<String> out;
    String field;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Comma, CR and LF each end an entry, and CRLF counts once: "a, b\r\nc" gives a, b and c.
        // Empty entries are kept, so "a,,b" gives three entries.
        if (c == ',' || c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.push_back(trimmedBlanks(field));
            field.clear();
        } else {
            field += c;
        }
    }
    // The last entry has no separator after it, so it is pushed here. An empty text therefore
    // gives one empty entry, and a trailing comma leaves the last one empty.
    out.push_back(trimmedBlanks(field));
    return out;
}

void layoutMailSheet(fw::Window& w, int height)
{
    // A fixed 534-wide sheet; only the height varies by form.
    w.setSize(534, height);
    w.FrameKind = fw::Window::Sheet;
    w.Placement = 2;
    w.CloseButton = true;
    w.MinimizeButton = true;
    w.Resizable = false;
    w.setTitle("Send Mail Demo");
}

void SendFormMail(MailSettingsBlock& form, int32_t port)
{
    fw::SMTPSocket& socket = *form.Socket1;
    // The socket is set from the fields at each send, so edits made since the last send take
    // effect.
    socket.Address = form.serverFld->Text();
    socket.Port = ServerSettings::mailPort(port);
    if (form.authenticateBox->Value()) {
        socket.Username = form.usernameFld->Text();
        socket.Password = form.passwordFld->Text();
    } else {
        socket.Username.clear();
    }
    // The message is shared, so the socket's queue keeps it after this function returns.
    auto m = std::make_shared<fw::EmailMessage>();
    m->FromAddress = form.fromAddressFld->Text();
    m->Subject = form.subjectFld->Text();
    m->BodyPlainText = form.bodyFld->Text();
    m->BodyHTML = form.htmlFld->Text();
    m->Headers.AppendHeader("X-Mailer", "Vandrosil SMTP Demo");
    // Every entry from the split, empty ones included, is handed to the message.
    for (const String& entry : splitAddressEntries(form.toAddressFld->Text()))
        m->AddRecipient(entry);
    for (const String& entry : splitAddressEntries(form.ccAddressFld->Text()))
        m->AddCCRecipient(entry);
    // fileFld is read-only and is set only by takeDroppedFile after its check passes; an empty
    // field means no attachment.
    if (!form.fileFld->Text().empty()) {
        auto a = std::make_shared<fw::EmailAttachment>();
        const fw::FolderItem item = fw::GetFolderItem(form.fileFld->Text(), 0);
        a->LoadFromFile(&item);
        m->Attachments.push_back(a);
    }
    // Appended to the queue. The failure paths clear it through forgetUnsent, so a failed message
    // is not left ahead of the next one.
    socket.Messages.push_back(m);
    form.ProgressBar1->setVisible(true);
    socket.SendMail();
}

fw::String attachmentRefusal(fw::EmailAttachment::Problem problem, const fw::String& path, bool english, bool sending)
{
    using Problem = fw::EmailAttachment::Problem;
    // The limit in whole megabytes, rounded down by the shift: a limit of 25 × 2^20 bytes reads
    // "25".
    const String most = std::to_string(fw::EmailAttachment::kMaxBytes >> 20);
    String why;
    switch (problem) {
    case Problem::None:
        // No problem gives an empty text, which callers test for.
        return String();
    case Problem::Folder:
        why = english ? "A folder cannot be attached to a message" : "Un dossier ne peut pas être joint à un message";
        break;
    case Problem::NotRegular:
        why = english ? "Only an ordinary file can be attached to a message"
                      : "Seul un fichier ordinaire peut être joint à un message";
        break;
    case Problem::TooLarge:
        why = english ? "This file is too large to be attached to a message (" + most + " MB at most)"
                      : "Ce fichier est trop gros pour être joint à un message (" + most + " Mo au plus)";
        break;
    case Problem::NotAllowed:
        why = english ? "You are not allowed to read this file" : "Vous n'avez pas le droit de lire ce fichier";
        break;
    case Problem::Unreadable:
        why = english ? "This file could not be read" : "Ce fichier n'a pas pu être lu";
        break;
    case Problem::Changed:
        why = english ? "This file changed while it was read" : "Ce fichier a changé pendant sa lecture";
        break;
    }
    // During a send the refusal says the message was not sent; at drop time it ends with a period.
    // The path follows after a CR, e.g. "A folder cannot be attached to a message." then the path.
    const char* end = !sending ? "."
        : english              ? ": your message was not sent."
                               : " : votre message n'a pas été envoyé.";
    return why + end + "\r" + path;
}

namespace {

// The refusal for the first attachment of the socket's queue that cannot be sent; empty when
// none is known.
String attachmentRefusalOf(const fw::SMTPSocket& socket, bool english)
{
    // Null messages and null attachments are skipped, and the first attachment that is not
    // Complete decides the text.
    for (const fw::EmailMessagePtr& m : socket.Messages)
        for (const fw::EmailAttachmentPtr& a : m ? m->Attachments : std::vector<fw::EmailAttachmentPtr>())
            if (a && !a->Complete())
                return attachmentRefusal(a->problem(), a->Path(), english, true);
    return String();
}

} // namespace

void MailSettingsBlock::takeDroppedFile(const fw::FolderItem& item)
{
    // The file is checked when dropped, so only a path that passed reaches the read-only file
    // field. A refusal here ends with "." since nothing is being sent.
    const fw::EmailAttachment::Problem problem = fw::EmailAttachment::check(item);
    if (problem == fw::EmailAttachment::Problem::None)
        fileFld->setText(item.AbsolutePath());
    else
        fw::MsgBox(attachmentRefusal(problem, item.AbsolutePath(), english(), false));
}

void MailSettingsBlock::createMailSettingsBlock(fw::Window* owner, const MailBlockDesign& d)
{
    // Labels sit at the design's left edge and fields 80 points to its right. All of them start
    // hidden.
    const int x = d.left;
    const int fx = x + 80;

    design::label(StaticText8, owner,
                  {.name = "StaticText8", .at = {x, 10, 120, 20}, .text = "SMTP Settings:", .visible = false});
    design::label(StaticText9, owner,
                  {.name = "StaticText9", .at = {x, 36, 75, 20}, .text = "Server:", .align = 3, .visible = false});
    design::field(serverFld, owner, {.name = "serverFld", .at = {fx, 35, 200, 22}, .visible = false});
    design::checkBox(
        authenticateBox, owner,
        {.name = "authenticateBox", .at = {fx + 210, 36, 120, 20}, .caption = "Authenticate", .visible = false});
    design::label(StaticText10, owner,
                  {.name = "StaticText10", .at = {x, 64, 75, 20}, .text = "Username:", .align = 3, .visible = false});
    design::field(usernameFld, owner, {.name = "usernameFld", .at = {fx, 63, 200, 22}, .visible = false});
    design::label(StaticText11, owner,
                  {.name = "StaticText11", .at = {x, 92, 75, 20}, .text = "Password:", .align = 3, .visible = false});
    design::field(passwordFld, owner,
                  {.name = "passwordFld", .at = {fx, 91, 200, 22}, .password = true, .visible = false});
    design::label(StaticText1, owner,
                  {.name = "StaticText1", .at = {x, 130, 75, 20}, .text = d.fromCaption, .align = 3, .visible = false});
    design::field(fromAddressFld, owner, {.name = "fromAddressFld", .at = {fx, 129, 300, 22}, .visible = false});
    design::label(StaticText2, owner,
                  {.name = "StaticText2", .at = {x, 158, 75, 20}, .text = d.toCaption, .align = 3, .visible = false});
    design::field(toAddressFld, owner,
                  {.name = "toAddressFld", .at = {fx, 157, 300, 45}, .multiline = true, .visible = false});
    design::label(StaticText3, owner,
                  {.name = "StaticText3", .at = {x, 210, 75, 20}, .text = "CC:", .align = 3, .visible = false});
    design::field(ccAddressFld, owner,
                  {.name = "ccAddressFld", .at = {fx, 209, 300, 45}, .multiline = true, .visible = false});
    toAddressFld->setMaxLength(kMailTextMax);
    ccAddressFld->setMaxLength(kMailTextMax);
    design::label(
        StaticText4, owner,
        {.name = "StaticText4", .at = {x, 262, 75, 20}, .text = d.subjectCaption, .align = 3, .visible = false});
    design::field(subjectFld, owner, {.name = "subjectFld", .at = {fx, 261, 300, 22}, .visible = false});
    design::label(StaticText5, owner,
                  {.name = "StaticText5", .at = {x, 290, 75, 20}, .text = "Body:", .align = 3, .visible = false});
    design::field(bodyFld, owner, {.name = "bodyFld", .at = {fx, 289, 300, 80}, .multiline = true, .visible = false});
    design::label(StaticText6, owner,
                  {.name = "StaticText6", .at = {x, 377, 75, 20}, .text = "HTML:", .align = 3, .visible = false});
    design::field(htmlFld, owner, {.name = "htmlFld", .at = {fx, 376, 300, 80}, .multiline = true, .visible = false});
    design::label(StaticText7, owner,
                  {.name = "StaticText7", .at = {x, 464, 75, 20}, .text = "File:", .align = 3, .visible = false});
    design::field(fileFld, owner, {.name = "fileFld", .at = {fx, 463, 300, 22}, .readOnly = true, .visible = false});
    design::control(ProgressBar1, owner, {.name = "ProgressBar1", .at = {fx, 495, 300, 12}, .visible = false});
    // The bar starts empty with a maximum of 0, and SendFormMail is what makes it visible.
    ProgressBar1->setMaximum(0);
    ProgressBar1->setValue(0);

    // The server comes from ServerSettings and the remaining values from the form's design.
    serverFld->setText(ServerSettings::mailHost());
    authenticateBox->setValue(d.authenticate);
    usernameFld->setText(d.username);
    // the password lives in the settings only, never in the program
    passwordFld->setText(d.usePassword ? ServerSettings::mailPassword() : String());
    fromAddressFld->setText(d.fromAddress);
    toAddressFld->setText(d.toAddress);
    ccAddressFld->setText("");
    subjectFld->setText(d.subject);
    bodyFld->setText("");
    htmlFld->setText("");
    fileFld->setText("");

    // The socket is made last. Its address stays empty until SendFormMail sets it, and
    // bindMailSettingsBlock needs it to exist.
    Socket1 = std::make_unique<fw::SMTPSocket>();
    Socket1->Address = "";
}

void MailSettingsBlock::createLanguageField(fw::Window* owner, const MailBlockDesign& d)
{
    // Placed at y 520, under the progress bar at 495.
    design::field(LangLunavelt, owner,
                  {.name = "LangLunavelt", .at = {d.left, 520, 80, 22}, .text = "", .visible = false});
}

void MailSettingsBlock::bindMailSettingsBlock()
{
    Socket1->MailSent = [this] { Socket1_MailSent(); };
    // A server error clears the queue before the form's own handler runs.
    Socket1->ServerError = [this](int32_t code, const String& text, fw::EmailMessagePtr m) {
        forgetUnsent();
        Socket1_ServerError(code, text, m);
    };
    Socket1->Error = [this](int32_t code) {
        // The refusal is read before forgetUnsent, because clearing the queue drops the
        // attachments it is found in. An attachment error with no incomplete attachment found goes
        // to Socket1_Error.
        const String refusal =
            code == fw::SMTPSocket::kErrorAttachment ? attachmentRefusalOf(*Socket1, english()) : String();
        forgetUnsent();
        if (!refusal.empty())
            attachmentNotSent(refusal);
        else
            Socket1_Error(code);
    };
    // Every change of the language text, including the copy made on opening, switches the block's
    // texts.
    LangLunavelt->TextChange = [this] { LangLunavelt_TextChange(); };
}

bool MailSettingsBlock::english() const { return isEnglish(LangLunavelt->Text()); }

void MailSettingsBlock::LangLunavelt_TextChange()
{
    if (english())
        Englishmultilingue();
    else
        frenchmultilingue();
}

// Copying the main window's language fires LangLunavelt_TextChange.
void MailSettingsBlock::followMainwinLanguage() { LangLunavelt->setText(mainwinState()->checklangage->Text()); }

void MailSettingsBlock::forgetUnsent() { Socket1->Messages.clear(); }

void MailSettingsBlock::keepSendingAfterClose(const fw::String& failureMessage)
{
    // With no socket or an idle one there is nothing to keep, and the form's socket ends with the
    // form.
    if (!Socket1 || !Socket1->busy())
        return;
    // the application owns the socket from here: it is let go once it has told its outcome,
    // and ended with the application if it is still sending then
    fw::SMTPSocket* socket = fw::Kept::adopt(std::move(Socket1));
    // The move left Socket1 empty, so a fresh socket takes its place for any later use of the
    // form's members.
    Socket1 = std::make_unique<fw::SMTPSocket>();
    // The language and failure text are copied into the handlers, which may run after the form has
    // closed.
    const bool inEnglish = english();
    // These two handlers are cleared and the other three replaced with ones holding only the
    // socket and copied values, so the kept socket calls nothing of the form.
    socket->ConnectionEstablished = nullptr;
    socket->MessageSent = nullptr;
    socket->MailSent = [socket] { fw::Kept::endLater(socket); };
    // Each outcome asks for the socket's end before telling the user.
    socket->ServerError = [socket, failureMessage](int32_t, const String&, fw::EmailMessagePtr) {
        fw::Kept::endLater(socket);
        fw::MsgBox(failureMessage);
    };
    socket->Error = [socket, failureMessage, inEnglish](int32_t code) {
        const String refusal =
            code == fw::SMTPSocket::kErrorAttachment ? attachmentRefusalOf(*socket, inEnglish) : String();
        fw::Kept::endLater(socket);
        fw::MsgBox(refusal.empty() ? failureMessage : refusal);
    };
}

// Only describes the sending notice, in French, 18-point bold grey on the given page; the form
// creates the label from it.
design::Label sendingLabel(const char* name, const design::Rect& at, const design::Page& page)
{
    return {.name = name,
            .at = at,
            .text = "Envoi en cours ...",
            .size = 18,
            .bold = true,
            .align = 2,
            .color = kMailGrey,
            .page = page};
}
