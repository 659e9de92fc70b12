#pragma once

#include "components/Design.h"
#include "framework/Controls.h"
#include "framework/SMTPSocket.h"
#include "framework/Text.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fw {
class Window;
}

// The addresses the forms' designs hold.
namespace MailAddresses {
extern const char* const kDeveloper; // the developer's personal address
extern const char* const kContact; // the maker's contact address
extern const char* const kNoReply; // the maker's no-reply address
} // namespace MailAddresses

// The most characters a form's text area takes: some ten printed pages, far more than a
// message needs, and what Qt still lays out at once even as one unbroken line (a megabyte
// held the window for minutes). Line fields keep Qt's own bound.
constexpr int kMailTextMax = 32 * 1024;

// Design values of one form's block; server and password come from the settings.
struct MailBlockDesign {
    int left = 567; // left edge of the parked column
    bool authenticate = false;
    const char* username = "";
    bool usePassword = false; // the settings' mail password (the submission window only)
    const char* fromAddress = "";
    const char* toAddress = "";
    const char* subject = "";
    const char* fromCaption = "De:";
    const char* toCaption = "A:";
    const char* subjectCaption = "Sujet:";
};

// The controls every mail form carries under the same names: one message's settings and
// texts, the socket that sends it and an activity bar. Parked out of the window's area and
// hidden, so they take no focus and show nothing. The form's captions follow the language
// field, which a form may place itself among its controls.
class MailSettingsBlock {
public:
    using String = fw::String;

    virtual ~MailSettingsBlock();

    std::unique_ptr<fw::StaticText> StaticText8, StaticText9, StaticText10, StaticText11;
    std::unique_ptr<fw::StaticText> StaticText1, StaticText2, StaticText3, StaticText4, StaticText5, StaticText6,
        StaticText7;
    std::unique_ptr<fw::EditField> serverFld;
    std::unique_ptr<fw::CheckBox> authenticateBox;
    std::unique_ptr<fw::EditField> usernameFld, passwordFld, fromAddressFld, toAddressFld, ccAddressFld, subjectFld,
        bodyFld, htmlFld, fileFld;
    std::unique_ptr<fw::ProgressBar> ProgressBar1;
    std::unique_ptr<fw::SMTPSocket> Socket1;
    std::unique_ptr<fw::EditField> LangLunavelt;

    // What the form does with the socket's outcome.
    virtual void Socket1_MailSent() = 0;
    virtual void Socket1_ServerError(int32_t code, const String& text, fw::EmailMessagePtr message) = 0;
    virtual void Socket1_Error(int32_t code) = 0;
    // Nothing was sent because the attached file cannot go whole: the form tells the user with
    // the message given (which names the file and says why) and keeps what was typed.
    virtual void attachmentNotSent(const String& message) = 0;
    void LangLunavelt_TextChange();
    // The form's captions in each language.
    virtual void Englishmultilingue() = 0;
    virtual void frenchmultilingue() = 0;

protected:
    void createMailSettingsBlock(fw::Window* owner, const MailBlockDesign& design);
    // The language field of a form that placed none: hidden, below the parked column.
    void createLanguageField(fw::Window* owner, const MailBlockDesign& design);
    // Binds the socket's events and the language field to the form's handlers, once the form
    // has put its design values in place. A failed send is forgotten before the form hears of it.
    void bindMailSettingsBlock();
    bool english() const;
    // A file dropped on the form becomes its attachment, unless it is one that cannot be sent
    // (a folder, a device, too large, not readable): then a box says so and the attachment
    // stays what it was.
    void takeDroppedFile(const fw::FolderItem& item);
    // The captions take the main window's language.
    void followMainwinLanguage();
    // The form is given back after a failed send: what that send left queued is dropped, so the
    // next send carries only the new message.
    void forgetUnsent();
    // The window is closing: a send under way goes on without it, and a failure is still told.
    void keepSendingAfterClose(const fw::String& failureMessage);
};

// The frame of the forms shown as sheets, centred; not resizable, so the parked settings stay out of sight.
void layoutMailSheet(fw::Window& w, int height);

// Entries of an address field: separated by commas, CR, LF or CRLF in any mix, blanks and
// tabs trimmed; empty entries are kept here (the message skips them).
std::vector<fw::String> splitAddressEntries(const fw::String& text);

// The forms' own mail ports, used where the server settings name none: the reports and sheets
// go to the maker's relay, the program submissions to the standard SMTP port.
constexpr int32_t kReportMailPort = 50000;
constexpr int32_t kSubmissionMailPort = 25;

// Reads the form's block, sets its socket's address, port and credentials, queues one message
// and starts the send. The outcome comes later through the socket's events.
void SendFormMail(MailSettingsBlock& form, int32_t port);

// Why the attachment cannot be sent, naming its file: on the drop (sending false) or after
// "Envoyer" (sending true).
fw::String attachmentRefusal(fw::EmailAttachment::Problem problem, const fw::String& path, bool english, bool sending);

// The grey of the forms' page texts.
extern const fw::Color kMailGrey;

// The "Envoi en cours ..." line of a form's sending page.
design::Label sendingLabel(const char* name, const design::Rect& at, const design::Page& page);
