/*
 * Builds and drives the update-report form. A two-page panel (sending on page 0, thanks on page 1)
 * is made before the shared mail block, and hidden buttons, a separator, the language field and a
 * 5-second timer are made after it. On opening, the main window's record becomes the HTML body and
 * the timer is armed; its tick sends to the report port. Success turns to the thanks page. Any
 * failure, including an unsendable attachment, hides the bar, closes the window and shows a box.
 */
#include "mail/Signalermiseajour.h"

#include "components/Design.h"
#include "framework/DragItem.h"
#include "framework/System.h"
#include "mail/TechnicalSheet.h"
#include "shell/MainwinState.h"

namespace {

// Shown for a server or socket failure, in the language the form's captions follow.
const char* const kNotSentFR = "Le signalement de mise à jour n'a pas pu être envoyé. Veuillez réessayer plus tard.";
const char* const kNotSentEN = "The update report could not be sent. Please try again later.";

// Sender and recipient are both the developer address; the other block values keep
// MailBlockDesign's defaults.
const MailFormDesign kForm = {.block = {.fromAddress = MailAddresses::kDeveloper,
                                        .toAddress = MailAddresses::kDeveloper,
                                        .subject = "Mise à jour signalée ! (Lunavelt)"},
                              .sheetHeight = 203,
                              .notSentFR = kNotSentFR,
                              .notSentEN = kNotSentEN};

} // namespace

// Each value is escaped before joining and the parts are joined by five dashes with no break. For
// example, name "Tool", version "2.0" and site "a<b" give "Nom du logiciel : Tool-----Version du
// logiciel : 2.0-----Site web :a&lt;b".
fw::String Signalermiseajour::ReportLine(const String& name, const String& version, const String& site)
{
    return "Nom du logiciel : " + htmlEscaped(name) + "-----Version du logiciel : " + htmlEscaped(version) +
        "-----Site web :" + htmlEscaped(site);
}

Signalermiseajour::Signalermiseajour()
    : MailForm(kForm)
{ }

void Signalermiseajour::createControlsBeforeBlock()
{
    // The panel covers the whole sheet: page 0 holds the wheel and the sending label, page 1 the
    // thanks and the close button.
    design::panel(PagePanel1, this, {.name = "PagePanel1", .at = {0, 0, 534, 204}, .pages = 2});
    design::control(ProgressWheel1, this,
                    {.name = "ProgressWheel1", .at = {249, 69, 36, 34}, .page = {PagePanel1.get(), 0}});
    design::label(StaticText12, this, sendingLabel("StaticText12", {162, 115, 209, 20}, {PagePanel1.get(), 0}));
    design::label(StaticText13, this,
                  {.name = "StaticText13",
                   .at = {91, 68, 348, 34},
                   .text = "Merci d'avoir pris un peu de votre temps pour corriger la base de Lunavelt !",
                   .align = 2,
                   .color = kMailGrey,
                   .multiline = true,
                   .page = {PagePanel1.get(), 1}});
    design::button(
        PushButton3, this,
        {.name = "PushButton3", .at = {225, 134, 80, 20}, .caption = "Fermer", .page = {PagePanel1.get(), 1}});
}

void Signalermiseajour::createControlsAfterBlock()
{
    // These controls are parked at x 567 like the block's column and hidden; with both buttons
    // hidden, the timer is what starts the send.
    design::control(Separator1, this, {.name = "Separator1", .at = {567, 120, 380, 4}, .visible = false});
    design::button(PushButton1, this,
                   {.name = "PushButton1", .at = {439, 403, 75, 20}, .caption = "Envoyer", .visible = false});
    design::button(PushButton2, this,
                   {.name = "PushButton2", .at = {339, 403, 80, 20}, .caption = "Annuler", .visible = false});
    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {629, 520, 80, 22}, .visible = false});

    // The timer is made in mode 0, and opening switches it to mode 1; the 5000 ms period gives the
    // wait before the report goes.
    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setMode(0);
    Timer1->setPeriod(5000);
    // The form starts on the sending page, since the send follows without any input.
    PagePanel1->setValue(0);
}

void Signalermiseajour::bindFormHandlers()
{
    // Only the close button and the timer act on a visible window; the send and cancel handlers
    // serve the hidden buttons.
    PushButton3->Action = [this] { PushButton3_Action(); };
    PushButton1->Action = [this] { PushButton1_Action(); };
    PushButton2->Action = [this] { PushButton2_Action(); };
    Timer1->Action = [this] { Timer1_Action(); };
}

void Signalermiseajour::Socket1_MailSent()
{
    // The server took the message: the bar goes and the thanks page shows.
    ProgressBar1->setVisible(false);
    PagePanel1->setValue(1);
}

// Nothing to correct in this window: the user is told, and the window goes.
void Signalermiseajour::notSent(const String& message)
{
    // The bar is hidden and the window closed first; the box then shows the message on its own.
    ProgressBar1->setVisible(false);
    Close();
    fw::MsgBox(message);
}

// The server's code and text are not shown; the user gets the not-sent line in the current
// language.
void Signalermiseajour::Socket1_ServerError(int32_t, const String&, fw::EmailMessagePtr)
{
    notSent(english() ? kNotSentEN : kNotSentFR);
}
void Signalermiseajour::Socket1_Error(int32_t) { notSent(english() ? kNotSentEN : kNotSentFR); }
// An attachment refusal also closes the window, with the refusal's own message.
void Signalermiseajour::attachmentNotSent(const String& message) { notSent(message); }

void Signalermiseajour::PushButton3_Action() { Close(); }

void Signalermiseajour::PushButton1_Action()
{
    // The page turns to the thanks page right after the send starts, not when the server answers.
    SendFormMail(*this, kReportMailPort);
    PagePanel1->setValue(1);
}

void Signalermiseajour::PushButton2_Action() { Close(); }

// The sending page stays until the server answers.
void Signalermiseajour::Timer1_Action() { SendFormMail(*this, kReportMailPort); }

// A dropped file goes through the block's check before it becomes the attachment.
void Signalermiseajour::Event_DropObject(fw::DragItem& obj, int32_t) { takeDroppedFile(obj.FolderItem()); }

void Signalermiseajour::opening()
{
    // Files of any type are accepted as drops.
    AcceptFileDrop("any");
    MainwinState* main = mainwinState();
    // The body is filled at opening, so the report describes the record on show at that moment.
    htmlFld->setText(ReportLine(main->NameText->Text(), main->VersionText->Text(), main->WebLinkText));
    Timer1->setMode(1);
}

void Signalermiseajour::Englishmultilingue()
{
    StaticText12->setText("Sending in progress...");
    StaticText13->setText("You spared some of your time to correct the data base. Thank you very much !");
    PushButton3->setCaption("Close");
}

void Signalermiseajour::frenchmultilingue()
{
    StaticText12->setText("Envoi en cours...");
    StaticText13->setText("Merci d'avoir pris un peu de votre temps pour corriger la base de Lunavelt !");
    PushButton3->setCaption("Fermer");
}

// Returns the framework's implicit instance; "class" picks the type over this function of the same
// name.
class Signalermiseajour* Signalermiseajour() { return fw::implicitInstance<class Signalermiseajour>(); }
