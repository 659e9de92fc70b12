/*
 * Runs the problem-report form on three pages: the form, a shorter sending page and the thanks.
 * PushButton4 fills the subject, sender and HTML body from the fields, shrinks the window, shows
 * page 1 and sets Timer1 going; Timer1_Action then adds the plain body and sends on
 * kReportMailPort. Success shows the thanks, and each failure goes through backToForm, which
 * restores the height and shows the reason. The language functions also swap which kind popup is
 * shown.
 */
#include "mail/signalerprobleme.h"

#include "components/Design.h"
#include "components/carbonDeclares.h"
#include "framework/DragItem.h"
#include "framework/System.h"
#include "mail/TechnicalSheet.h"

namespace {

// The empty first row means no kind is chosen; the English list has one row more because it splits
// Bug and Crash.
const char* const kKindsFR[] = {"",
                                "Bug-Crash",
                                "Suggestion d'une fonction",
                                "Proposition d'une traduction",
                                "Un problème dans une fiche technique",
                                "Autre"};
const char* const kKindsEN[] = {
    "", "Bogue", "Crash", "Suggestion of a function", "Proposal for a translation", "A problem in a chart", "Other"};

// Used both at creation and by frenchmultilingue, so the two texts stay the same.
const char* const kThanksFR = "Merci d'avoir pris un peu de votre temps pour corriger Tallowmarch Lunavelt ! Dans "
                              "quelques heures, un développeur de Tallowmarch prendra contact avec vous pour en savoir "
                              "plus sur le problème.";

const char* const kNotSentFR = "Votre rapport n'a pas pu être envoyé. Veuillez réessayer plus tard.";
const char* const kNotSentEN = "Your report could not be sent. Please try again later.";

// Only the recipient is set in the block; sheetHeight is the full form height, 557.
const MailFormDesign kForm = {.block = {.toAddress = MailAddresses::kDeveloper},
                              .sheetHeight = signalerprobleme::kFormHeight,
                              .notSentFR = kNotSentFR,
                              .notSentEN = kNotSentEN};

} // namespace

signalerprobleme::signalerprobleme()
    : MailForm(kForm)
{ }

void signalerprobleme::createControlsBeforeBlock()
{
    design::panel(PagePanel1, this, {.name = "PagePanel1", .at = {0, 0, 534, 555}, .pages = 3});

    design::label(StaticText19, this,
                  {.name = "StaticText19",
                   .at = {13, 30, 149, 20},
                   .text = "Type de problème :",
                   .align = 3,
                   .page = {PagePanel1.get(), 0}});
    // Holds the French popup on page 0 and the English one on page 1, at the same place; the
    // language functions choose the page.
    design::panel(PagePanel2, this,
                  {.name = "PagePanel2", .at = {169, 17, 354, 49}, .pages = 2, .page = {PagePanel1.get(), 0}});
    design::popup(PopupMenu2, this,
                  {.name = "PopupMenu2",
                   .at = {174, 29, 343, 20},
                   .rows = {std::begin(kKindsFR), std::end(kKindsFR)},
                   .page = {PagePanel2.get(), 0}});
    PopupMenu2->setParentControl(PagePanel2.get());
    design::popup(PopupMenu3, this,
                  {.name = "PopupMenu3",
                   .at = {174, 29, 343, 20},
                   .rows = {std::begin(kKindsEN), std::end(kKindsEN)},
                   .page = {PagePanel2.get(), 1}});
    PopupMenu3->setParentControl(PagePanel2.get());
    design::label(StaticText20, this,
                  {.name = "StaticText20",
                   .at = {12, 69, 149, 20},
                   .text = "Votre nom :",
                   .align = 3,
                   .page = {PagePanel1.get(), 0}});
    design::field(EditField3, this, {.name = "EditField3", .at = {174, 67, 343, 22}, .page = {PagePanel1.get(), 0}});
    design::label(StaticText21, this,
                  {.name = "StaticText21",
                   .at = {13, 107, 149, 20},
                   .text = "Votre prénom :",
                   .align = 3,
                   .page = {PagePanel1.get(), 0}});
    design::field(EditField4, this, {.name = "EditField4", .at = {174, 106, 343, 22}, .page = {PagePanel1.get(), 0}});
    design::label(StaticText22, this,
                  {.name = "StaticText22",
                   .at = {12, 142, 149, 20},
                   .text = "Votre adresse email :",
                   .align = 3,
                   .page = {PagePanel1.get(), 0}});
    design::field(EditField5, this, {.name = "EditField5", .at = {174, 141, 343, 22}, .page = {PagePanel1.get(), 0}});
    design::control(Separator1, this, {.name = "Separator1", .at = {0, 182, 534, 10}, .page = {PagePanel1.get(), 0}});
    design::label(StaticText14, this,
                  {.name = "StaticText14",
                   .at = {16, 204, 421, 20},
                   .text = "Veuillez faire un descriptif complet du problème. Merci !",
                   .page = {PagePanel1.get(), 0}});
    design::field(EditField1, this,
                  {.name = "EditField1", .at = {16, 236, 501, 267}, .multiline = true, .page = {PagePanel1.get(), 0}});
    // The description is capped by setMaxLength at kMailTextMax.
    EditField1->setMaxLength(kMailTextMax);
    design::button(
        PushButton5, this,
        {.name = "PushButton5", .at = {335, 517, 80, 20}, .caption = "Annuler", .page = {PagePanel1.get(), 0}});
    design::button(PushButton4, this,
                   {.name = "PushButton4",
                    .at = {437, 517, 80, 20},
                    .caption = "Envoyer",
                    .isDefault = true,
                    .page = {PagePanel1.get(), 0}});

    // The wheel has no visible flag here, so it shows as soon as page 1 does.
    design::control(ProgressWheel1, this,
                    {.name = "ProgressWheel1", .at = {249, 84, 36, 35}, .page = {PagePanel1.get(), 1}});
    design::label(StaticText15, this, sendingLabel("StaticText15", {161, 126, 213, 20}, {PagePanel1.get(), 1}));
    design::label(StaticText23, this,
                  {.name = "StaticText23",
                   .at = {173, 13, 190, 100},
                   .text = "Merci !",
                   .size = 40,
                   .bold = true,
                   .align = 2,
                   .color = kMailGrey,
                   .page = {PagePanel1.get(), 2}});
    design::label(StaticText16, this,
                  {.name = "StaticText16",
                   .at = {72, 98, 390, 72},
                   .text = kThanksFR,
                   .align = 2,
                   .color = kMailGrey,
                   .multiline = true,
                   .page = {PagePanel1.get(), 2}});
    design::button(
        PushButton6, this,
        {.name = "PushButton6", .at = {228, 186, 80, 20}, .caption = "Fermer", .page = {PagePanel1.get(), 2}});
}

void signalerprobleme::createControlsAfterBlock()
{
    // Hidden buttons at x 866 and 966, past the 534-pixel page panel; PushButton1 sends on its
    // own, without the timer.
    design::button(PushButton1, this,
                   {.name = "PushButton1", .at = {966, 672, 75, 20}, .caption = "Envoyer", .visible = false});
    design::button(PushButton2, this,
                   {.name = "PushButton2", .at = {866, 672, 80, 20}, .caption = "Annuler", .visible = false});
    // A hidden field whose text Timer1_Action appends to the description for the mail body.
    design::field(EditField2, this, {.name = "EditField2", .at = {16, 749, 238, 22}, .visible = false});
    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {74, -34, 80, 22}, .visible = false});

    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setMode(0);
    // Ticks every 5000 ms; the mode is 0 here and PushButton4 switches it to 1.
    Timer1->setPeriod(5000);
    // The French popup and the form page come first; Englishmultilingue switches the popup page to
    // 1.
    PagePanel2->setValue(0);
    PagePanel1->setValue(0);
}

void signalerprobleme::bindFormHandlers()
{
    PushButton4->Action = [this] { PushButton4_Action(); };
    PushButton5->Action = [this] { PushButton5_Action(); };
    PushButton6->Action = [this] { PushButton6_Action(); };
    PushButton1->Action = [this] { PushButton1_Action(); };
    PushButton2->Action = [this] { PushButton2_Action(); };
    Timer1->Action = [this] { Timer1_Action(); };
}

void signalerprobleme::PushButton4_Action()
{
    // The two popups' texts are joined, so the shown one gives the kind while the other adds
    // nothing as long as it shows its empty row. For example, Autre with an empty English popup
    // gives Autre.
    const String kind = PopupMenu2->Text() + PopupMenu3->Text();
    subjectFld->setText("Problème(s) signalé pour Lunavelt " + kind);
    fromAddressFld->setText(EditField5->Text());
    // what the user typed reads as typed, never as markup
    htmlFld->setText(htmlEscapedLines(kind) + "-----" + htmlEscapedLines(EditField3->Text()) + "-----" +
                     htmlEscapedLines(EditField4->Text()) + "-----" + htmlEscapedLines(EditField5->Text()) + "-----" +
                     htmlEscapedLines(EditField1->Text()));
    // The body is filled and the mail sent only when the timer fires, not here.
    Timer1->setMode(1);
    PagePanel1->setValue(1);
    // From the full 557, the window shrinks by 331 to the 226 pixels the sending and thanks pages
    // use.
    carbonDeclares::SmoothResize(this, Width(), Height() - kShrink, 0);
}

void signalerprobleme::PushButton5_Action() { Close(); }
void signalerprobleme::PushButton6_Action() { Close(); }

// The thanks come only once the server has taken the report.
void signalerprobleme::Socket1_MailSent()
{
    ProgressBar1->setVisible(false);
    PagePanel1->setValue(2);
}

// The server's own text follows the localised message after a carriage return.
void signalerprobleme::Socket1_ServerError(int32_t, const String& text, fw::EmailMessagePtr)
{
    backToForm(String(english() ? kNotSentEN : kNotSentFR) + "\r" + text);
}

// A connection failure gives only the localised message.
void signalerprobleme::Socket1_Error(int32_t) { backToForm(english() ? kNotSentEN : kNotSentFR); }

void signalerprobleme::attachmentNotSent(const String& message) { backToForm(message); }

// Page 0 still holds everything typed. The height is restored only when it differs: 226 after
// PushButton4 goes back to 557, while a send from PushButton1, which never shrank the window,
// leaves it as is.
void signalerprobleme::backToForm(const String& message)
{
    ProgressBar1->setVisible(false);
    PagePanel1->setValue(0);
    if (Height() != kFormHeight)
        carbonDeclares::SmoothResize(this, Width(), kFormHeight, 0);
    fw::MsgBox(message);
}

// Sends at once without the timer or the shrink, and without setting the subject, sender or body
// first.
void signalerprobleme::PushButton1_Action()
{
    SendFormMail(*this, kReportMailPort);
    PagePanel1->setValue(1);
}

void signalerprobleme::PushButton2_Action() { Close(); }

// The sending page stays until the server answers.
void signalerprobleme::Timer1_Action()
{
    // The body is built at send time, so the description is read as it stands when the timer
    // fires: EditField1 followed by the hidden EditField2.
    bodyFld->setText(EditField1->Text() + EditField2->Text());
    SendFormMail(*this, kReportMailPort);
}

// The dropped file goes to takeDroppedFile; the action code is not used.
void signalerprobleme::Event_DropObject(fw::DragItem& obj, int32_t) { takeDroppedFile(obj.FolderItem()); }

// Any file type may be dropped on the window.
void signalerprobleme::opening() { AcceptFileDrop("any"); }

// Switches PagePanel2 to page 1 so the English popup shows, and replaces every caption set in
// French at creation.
void signalerprobleme::Englishmultilingue()
{
    StaticText19->setText("Kind of problem :");
    StaticText20->setText("Name :");
    StaticText21->setText("First name :");
    StaticText22->setText("Address email :");
    StaticText14->setText("Please make a full explanation. Thank you !");
    PagePanel2->setValue(1);
    PushButton5->setCaption("Cancel");
    PushButton4->setCaption("Send");
    StaticText15->setText("Sending...");
    StaticText16->setText("Thank you for sparing some of your time to correct Tallowmarch Lunavelt ! A developer will "
                          "contact you soon.");
}

// Restores the creation-time French texts and the French popup page.
void signalerprobleme::frenchmultilingue()
{
    StaticText19->setText("Type de problème :");
    StaticText20->setText("Votre nom :");
    StaticText21->setText("Votre prénom :");
    StaticText22->setText("Votre adresse email :");
    StaticText14->setText("Veuillez faire un descriptif complet du problème. Merci !");
    PagePanel2->setValue(0);
    PushButton5->setCaption("Annuler");
    PushButton4->setCaption("Envoyer");
    StaticText15->setText("Envoi en cours...");
    StaticText16->setText(kThanksFR);
}

// Returns the implicit instance; class is written because this function hides the type's name.
class signalerprobleme* signalerprobleme() { return fw::implicitInstance<class signalerprobleme>(); }
