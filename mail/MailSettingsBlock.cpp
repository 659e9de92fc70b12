#include "mail/MailSettingsBlock.h"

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

const fw::Color kMailGrey = fw::RGB(0x7E, 0x7E, 0x7E);

namespace {

using String = fw::String;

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
        if (c == ',' || c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.push_back(trimmedBlanks(field));
            field.clear();
        } else {
            field += c;
        }
    }
    out.push_back(trimmedBlanks(field));
    return out;
}

void layoutMailSheet(fw::Window& w, int height)
{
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
    socket.Address = form.serverFld->Text();
    socket.Port = ServerSettings::mailPort(port);
    if (form.authenticateBox->Value()) {
        socket.Username = form.usernameFld->Text();
        socket.Password = form.passwordFld->Text();
    } else {
        socket.Username.clear();
    }
    auto m = std::make_shared<fw::EmailMessage>();
    m->FromAddress = form.fromAddressFld->Text();
    m->Subject = form.subjectFld->Text();
    m->BodyPlainText = form.bodyFld->Text();
    m->BodyHTML = form.htmlFld->Text();
    m->Headers.AppendHeader("X-Mailer", "Vandrosil SMTP Demo");
    for (const String& entry : splitAddressEntries(form.toAddressFld->Text()))
        m->AddRecipient(entry);
    for (const String& entry : splitAddressEntries(form.ccAddressFld->Text()))
        m->AddCCRecipient(entry);
    if (!form.fileFld->Text().empty()) {
        auto a = std::make_shared<fw::EmailAttachment>();
        const fw::FolderItem item = fw::GetFolderItem(form.fileFld->Text(), 0);
        a->LoadFromFile(&item);
        m->Attachments.push_back(a);
    }
    socket.Messages.push_back(m);
    form.ProgressBar1->setVisible(true);
    socket.SendMail();
}

void MailSettingsBlock::createMailSettingsBlock(fw::Window* owner, const MailBlockDesign& d)
{
    FormBuilder b(owner, nullptr);
    const int x = d.left;
    const int fx = x + 80;
    auto parked = [](fw::Control& c) { c.setVisible(false); };

    b.text(StaticText8, "StaticText8", {x, 10, 120, 20}, -1, "SMTP Settings:");
    b.text(StaticText9, "StaticText9", {x, 36, 75, 20}, -1, "Server:", 0, false, 3);
    b.field(serverFld, "serverFld", {fx, 35, 200, 22}, -1);
    authenticateBox = std::make_unique<fw::CheckBox>(owner);
    authenticateBox->Name = "authenticateBox";
    authenticateBox->setBounds(fx + 210, 36, 120, 20);
    authenticateBox->setCaption("Authenticate");
    b.text(StaticText10, "StaticText10", {x, 64, 75, 20}, -1, "Username:", 0, false, 3);
    b.field(usernameFld, "usernameFld", {fx, 63, 200, 22}, -1);
    b.text(StaticText11, "StaticText11", {x, 92, 75, 20}, -1, "Password:", 0, false, 3);
    b.field(passwordFld, "passwordFld", {fx, 91, 200, 22}, -1);
    passwordFld->setPassword(true);
    b.text(StaticText1, "StaticText1", {x, 130, 75, 20}, -1, d.fromCaption, 0, false, 3);
    b.field(fromAddressFld, "fromAddressFld", {fx, 129, 300, 22}, -1);
    b.text(StaticText2, "StaticText2", {x, 158, 75, 20}, -1, d.toCaption, 0, false, 3);
    b.field(toAddressFld, "toAddressFld", {fx, 157, 300, 45}, -1, true);
    b.text(StaticText3, "StaticText3", {x, 210, 75, 20}, -1, "CC:", 0, false, 3);
    b.field(ccAddressFld, "ccAddressFld", {fx, 209, 300, 45}, -1, true);
    b.text(StaticText4, "StaticText4", {x, 262, 75, 20}, -1, d.subjectCaption, 0, false, 3);
    b.field(subjectFld, "subjectFld", {fx, 261, 300, 22}, -1);
    b.text(StaticText5, "StaticText5", {x, 290, 75, 20}, -1, "Body:", 0, false, 3);
    b.field(bodyFld, "bodyFld", {fx, 289, 300, 80}, -1, true);
    b.text(StaticText6, "StaticText6", {x, 377, 75, 20}, -1, "HTML:", 0, false, 3);
    b.field(htmlFld, "htmlFld", {fx, 376, 300, 80}, -1, true);
    b.text(StaticText7, "StaticText7", {x, 464, 75, 20}, -1, "File:", 0, false, 3);
    b.field(fileFld, "fileFld", {fx, 463, 300, 22}, -1);
    fileFld->setReadOnly(true);
    ProgressBar1 = std::make_unique<fw::ProgressBar>(owner);
    ProgressBar1->Name = "ProgressBar1";
    ProgressBar1->setBounds(fx, 495, 300, 12);
    ProgressBar1->setMaximum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(false);

    for (fw::Control* c : std::initializer_list<fw::Control*>{
             StaticText8.get(), StaticText9.get(),  serverFld.get(),   authenticateBox.get(), StaticText10.get(),
             usernameFld.get(), StaticText11.get(), passwordFld.get(), StaticText1.get(),     fromAddressFld.get(),
             StaticText2.get(), toAddressFld.get(), StaticText3.get(), ccAddressFld.get(),    StaticText4.get(),
             subjectFld.get(),  StaticText5.get(),  bodyFld.get(),     StaticText6.get(),     htmlFld.get(),
             StaticText7.get(), fileFld.get()})
        parked(*c);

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

    Socket1 = std::make_unique<fw::SMTPSocket>();
    Socket1->Address = "";
}

void MailSettingsBlock::bindMailSettingsBlock()
{
    Socket1->MailSent = [this] { Socket1_MailSent(); };
    Socket1->ServerError = [this](int32_t code, const String& text, fw::EmailMessagePtr m) {
        Socket1_ServerError(code, text, m);
    };
    Socket1->Error = [this](int32_t code) { Socket1_Error(code); };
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

void MailSettingsBlock::followMainwinLanguage() { LangLunavelt->setText(mainwinState()->checklangage->Text()); }

void MailSettingsBlock::forgetUnsent() { Socket1->Messages.clear(); }

void MailSettingsBlock::keepSendingAfterClose(const fw::String& failureMessage)
{
    if (!Socket1 || !Socket1->busy())
        return;
    // the application owns the socket from here: it is let go once it has told its outcome,
    // and ended with the application if it is still sending then
    fw::SMTPSocket* socket = fw::Kept::adopt(std::move(Socket1));
    Socket1 = std::make_unique<fw::SMTPSocket>();
    socket->ConnectionEstablished = nullptr;
    socket->MessageSent = nullptr;
    socket->MailSent = [socket] { fw::Kept::endLater(socket); };
    socket->ServerError = [socket, failureMessage](int32_t, const String&, fw::EmailMessagePtr) {
        fw::Kept::endLater(socket);
        fw::MsgBox(failureMessage);
    };
    socket->Error = [socket, failureMessage](int32_t) {
        fw::Kept::endLater(socket);
        fw::MsgBox(failureMessage);
    };
}

void FormBuilder::text(std::unique_ptr<fw::StaticText>& slot, const char* name, Place p, int page, const char* caption,
                       double size, bool bold, int align, bool multiline, bool grey)
{
    slot = std::make_unique<fw::StaticText>(m_window);
    slot->Name = name;
    slot->setBounds(p.left, p.top, p.width, p.height);
    slot->style.TextSize = size;
    slot->style.Bold = bold;
    slot->style.TextAlign = align;
    if (grey)
        slot->style.TextColor = kMailGrey;
    slot->Multiline = multiline;
    slot->applyStyle();
    slot->setText(caption);
    if (page >= 0 && m_panel)
        slot->setPage(m_panel, page);
}

void FormBuilder::button(std::unique_ptr<fw::PushButton>& slot, const char* name, Place p, int page,
                         const char* caption, bool isDefault)
{
    slot = std::make_unique<fw::PushButton>(m_window);
    slot->Name = name;
    slot->setBounds(p.left, p.top, p.width, p.height);
    slot->setCaption(caption);
    slot->setDefault(isDefault);
    if (page >= 0 && m_panel)
        slot->setPage(m_panel, page);
}

void FormBuilder::field(std::unique_ptr<fw::EditField>& slot, const char* name, Place p, int page, bool multiline)
{
    slot = std::make_unique<fw::EditField>(m_window, multiline);
    slot->Name = name;
    slot->setBounds(p.left, p.top, p.width, p.height);
    if (page >= 0 && m_panel)
        slot->setPage(m_panel, page);
}
