/*
 * Builds the technical-sheet mail form: a three-page panel (form, sending, sent) whose page 0
 * shows the block's sender, recipient and subject fields with cancel and send buttons. When the
 * HTML field opens, the subject and sheet are filled from the main window's record in its
 * language. Sending goes to the report port and shows the sending page, and success turns to page
 * 2. A server error, socket error or unsendable attachment returns to page 0 with every entry
 * kept, after a box.
 */
#include "mail/envoisficheemail.h"

#include "components/Design.h"
#include "framework/DragItem.h"
#include "framework/Lifetimes.h"
#include "framework/System.h"
#include "mail/TechnicalSheet.h"
#include "shell/MainwinState.h"

namespace {

// Shown for a socket error, in the language the form's captions follow.
const char* const kNotSentFR = "Le serveur de messagerie n'a pas pu être joint : votre message n'a pas été envoyé.";
const char* const kNotSentEN = "The mail server could not be reached: your message was not sent.";

// The block keeps MailBlockDesign's defaults; the user fills sender and recipient on page 0.
const MailFormDesign kForm = {.block = {}, .sheetHeight = 203, .notSentFR = kNotSentFR, .notSentEN = kNotSentEN};

} // namespace

envoisficheemail::envoisficheemail()
    : MailForm(kForm)
{ }

void envoisficheemail::createControlsBeforeBlock()
{
    // Page 0 is the form, page 1 the sending page, page 2 the confirmation.
    design::panel(PagePanel1, this, {.name = "PagePanel1", .at = {0, 0, 534, 204}, .pages = 3});
}

void envoisficheemail::createControlsAfterBlock()
{
    // the sender, recipient and subject fields of the block are this form's own
    const design::Page form = {PagePanel1.get(), 0};
    // Each of these block controls is moved from its parked place onto page 0 and made visible.
    // The recipient field is 45 high against 22 for the others.
    for (auto [control, at] : {std::pair<fw::Control*, design::Rect>{StaticText1.get(), {6, 25, 66, 20}},
                               {fromAddressFld.get(), {84, 23, 430, 22}},
                               {StaticText2.get(), {6, 56, 66, 20}},
                               {toAddressFld.get(), {84, 55, 430, 45}},
                               {StaticText4.get(), {6, 112, 66, 20}},
                               {subjectFld.get(), {84, 111, 430, 22}}}) {
        design::place(*control, at, form);
        control->setVisible(true);
    }
    design::button(
        PushButton2, this,
        {.name = "PushButton2", .at = {339, 160, 80, 20}, .caption = "Annuler", .page = {PagePanel1.get(), 0}});
    // The send button is the form's default button.
    design::button(PushButton1, this,
                   {.name = "PushButton1",
                    .at = {439, 160, 75, 20},
                    .caption = "Envoyer",
                    .isDefault = true,
                    .page = {PagePanel1.get(), 0}});

    design::control(ProgressWheel1, this,
                    {.name = "ProgressWheel1", .at = {249, 81, 36, 34}, .page = {PagePanel1.get(), 1}});
    design::label(StaticText12, this, sendingLabel("StaticText12", {159, 127, 216, 20}, {PagePanel1.get(), 1}));

    design::label(StaticText13, this,
                  {.name = "StaticText13",
                   .at = {67, 70, 400, 40},
                   .text = "Votre message a bien été envoyé.",
                   .align = 2,
                   .color = kMailGrey,
                   .multiline = true,
                   .page = {PagePanel1.get(), 2}});
    design::button(
        PushButton3, this,
        {.name = "PushButton3", .at = {227, 130, 80, 20}, .caption = "Fermer", .page = {PagePanel1.get(), 2}});

    // The language field is hidden, below the parked column, at x 629.
    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {629, 520, 80, 22}, .text = "", .visible = false});
    PagePanel1->setValue(0);
}

void envoisficheemail::bindFormHandlers()
{
    // The sheet is built by the HTML field's Open handler, not at opening.
    htmlFld->Open = [this] { htmlFld_Open(); };
    PushButton1->Action = [this] { PushButton1_Action(); };
    PushButton2->Action = [this] { PushButton2_Action(); };
    PushButton3->Action = [this] { PushButton3_Action(); };
}

// The subject and the sheet are taken from the record on show when the window is made.
void envoisficheemail::htmlFld_Open()
{
    MainwinState* main = mainwinState();
    SheetRecord r;
    r.name = main->NameText->Text();
    r.version = main->VersionText->Text();
    r.description = main->FrDescText->Text();
    r.compatibility = main->OSText->Text();
    r.platform = main->BinarText->Text();
    // The record texts are read from the main window's labels; the web link is a plain value
    // there.
    r.fileSize = main->test->Text();
    r.rating = main->MarkText->Text();
    r.category = main->CatText2->Text();
    r.website = main->WebLinkText;
    // The language comes from the main window's field, so the subject and sheet follow the main
    // window's language.
    const bool en = isEnglish(main->checklangage->Text());
    subjectFld->setText(TechnicalSheetSubject(r, en));
    htmlFld->setText(TechnicalSheetHTML(r, en));
}

void envoisficheemail::Socket1_ServerError(int32_t, const String& text, fw::EmailMessagePtr)
{
    ProgressBar1->setVisible(false);
    // The guard tells after the box whether the window is still open; if it has closed meanwhile,
    // the panel is not touched.
    const fw::WindowGuard guard(this);
    // The server's own text is shown after "Error: ", in either language.
    fw::MsgBox("Error: " + text);
    if (!guard.open())
        return;
    // back on the form: every entry is kept for another try
    PagePanel1->setValue(0);
}

void envoisficheemail::Socket1_MailSent()
{
    ProgressBar1->setVisible(false);
    PagePanel1->setValue(2);
}

void envoisficheemail::Socket1_Error(int32_t) { backToForm(english() ? kNotSentEN : kNotSentFR); }

void envoisficheemail::attachmentNotSent(const String& message) { backToForm(message); }

// Back on the form: every entry is kept for another try.
void envoisficheemail::backToForm(const String& message)
{
    // The page is turned before the box here, so no check of the window is needed after it.
    ProgressBar1->setVisible(false);
    PagePanel1->setValue(0);
    fw::MsgBox(message);
}

void envoisficheemail::PushButton1_Action()
{
    // The sending page shows until the socket's events report the outcome.
    SendFormMail(*this, kReportMailPort);
    PagePanel1->setValue(1);
}

// Cancel and Close both just close the window; nothing queued is touched here.
void envoisficheemail::PushButton2_Action() { Close(); }

void envoisficheemail::PushButton3_Action() { Close(); }

// A dropped file goes through the block's check before it becomes the attachment.
void envoisficheemail::Event_DropObject(fw::DragItem& obj, int32_t) { takeDroppedFile(obj.FolderItem()); }

// Files of any type are accepted as drops.
void envoisficheemail::opening() { AcceptFileDrop("any"); }

void envoisficheemail::Englishmultilingue()
{
    // Only the captions change; entries typed in the fields are kept.
    StaticText1->setText("Of :");
    StaticText2->setText("To :");
    StaticText4->setText("Subject :");
    PushButton2->setCaption("Cancel");
    PushButton1->setCaption("Send");
    StaticText12->setText("Sending...");
    StaticText13->setText("Your message has been sent.");
    PushButton3->setCaption("Close");
}

void envoisficheemail::frenchmultilingue()
{
    StaticText1->setText("De :");
    StaticText2->setText("A :");
    StaticText4->setText("Sujet :");
    PushButton2->setCaption("Annuler");
    PushButton1->setCaption("Envoyer");
    StaticText12->setText("Envoi en cours ...");
    StaticText13->setText("Votre message a bien été envoyé.");
    PushButton3->setCaption("Fermer");
}

// Returns the framework's implicit instance; "class" picks the type over this function of the same
// name.
class envoisficheemail* envoisficheemail() { return fw::implicitInstance<class envoisficheemail>(); }
