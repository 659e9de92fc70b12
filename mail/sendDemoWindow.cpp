/*
 * Builds a four-page window for proposing a program: page 0 takes the dropped file, page 1 asks
 * for confirmation, page 2 shows the sending wheel and page 3 thanks. PushButton2 sends through
 * SendFormMail on kSubmissionMailPort and flips to page 2. The socket callbacks then pick the next
 * page: thanks on success, confirmation again after a connection or attachment failure, and the
 * drop page after a server refusal. Two hidden sliders give SetBorder its top and bottom, and the
 * language functions rewrite every caption.
 */
#include "mail/sendDemoWindow.h"

#include "components/Design.h"
#include "components/FadeTransition.h"
#include "framework/DragItem.h"
#include "framework/Lifetimes.h"
#include "framework/System.h"
#include "kit/Transition.h"
#include "shell/Pictures.h"

namespace {

// the same French text in both languages
const char* const kRefused = "Impossible d'envoyer la proposition, le serveur de Tallowmarch est surchargé pour le "
                             "moment.";
// Shown by Socket1_Error according to english(), and also handed to MailForm through kForm.
const char* const kNotSentFR = "La proposition n'a pas pu être envoyée : le serveur de messagerie est injoignable.";
const char* const kNotSentEN = "The proposal could not be sent: the mail server cannot be reached.";

// The mail block's fields start at left 753, beyond the 479-pixel width Layout gives the window,
// so they lie outside the visible pages.
const MailFormDesign kForm = {.block = {.left = 753,
                                        .authenticate = true,
                                        .username = MailAddresses::kNoReply,
                                        .usePassword = true,
                                        .fromAddress = MailAddresses::kDeveloper,
                                        .toAddress = MailAddresses::kContact,
                                        .subject = "Proposition freeware",
                                        .fromCaption = "From:",
                                        .toCaption = "To:",
                                        .subjectCaption = "Subject:"},

                              .notSentFR = kNotSentFR,
                              .notSentEN = kNotSentEN};
} // namespace

sendDemoWindow::sendDemoWindow()
    : MailForm(kForm)
{ }

sendDemoWindow::~sendDemoWindow() = default;

// A fixed 479 by 321 window, not resizable, with the French title until a language function runs.
void sendDemoWindow::Layout()
{
    setBackdrop(draganddrop());
    setSize(479, 321);
    FrameKind = Document;
    Placement = 2;
    CloseButton = true;
    MinimizeButton = true;
    Resizable = false;
    setTitle("Soumettre un freeware");
}

void sendDemoWindow::createControlsBeforeBlock()
{
    // The panel starts at -1,-1 and is 480 wide, so its edges sit just outside the 479-pixel
    // window.
    design::panel(PagePanel1, this, {.name = "PagePanel1", .at = {-1, -1, 480, 305}, .pages = 4});

    // the band first, so the hint's white text stands on it rather than under it
    design::picture(Canvas1, this,
                    {.name = "Canvas1",
                     .at = {-1, 206, 480, 53},
                     .backdrop = DragDownload(),
                     .visible = false,
                     .page = {PagePanel1.get(), 0}});
    design::label(StaticText12, this,
                  {.name = "StaticText12",
                   .at = {55, 183, 368, 99},
                   .text = "Déplacez l'application ici",
                   .size = 20,
                   .bold = true,
                   .align = 2,
                   .color = kMailGrey,
                   .multiline = true,
                   .page = {PagePanel1.get(), 0}});

    design::label(StaticText13, this,
                  {.name = "StaticText13",
                   .at = {32, 97, 415, 71},
                   .text = "",
                   .align = 2,
                   .color = kMailGrey,
                   .multiline = true,
                   .page = {PagePanel1.get(), 1}});
    design::button(PushButton2, this,
                   {.name = "PushButton2",
                    .at = {251, 228, 80, 20},
                    .caption = "Envoyer",
                    .isDefault = true,
                    .page = {PagePanel1.get(), 1}});
    design::button(
        PushButton3, this,
        {.name = "PushButton3", .at = {153, 228, 80, 20}, .caption = "Annuler", .page = {PagePanel1.get(), 1}});

    // The page 2 status line is built by the shared sendingLabel helper; the wheel below it starts
    // hidden and PushButton2 shows it.
    design::label(StaticText14, this, sendingLabel("StaticText14", {131, 160, 216, 20}, {PagePanel1.get(), 2}));
    design::control(
        ProgressWheel1, this,
        {.name = "ProgressWheel1", .at = {221, 115, 36, 35}, .visible = false, .page = {PagePanel1.get(), 2}});

    // Left empty here: the thanks text comes only from Englishmultilingue or frenchmultilingue, as
    // does StaticText13's.
    design::label(StaticText15, this,
                  {.name = "StaticText15",
                   .at = {65, 134, 348, 34},
                   .text = "",
                   .align = 2,
                   .color = kMailGrey,
                   .multiline = true,
                   .page = {PagePanel1.get(), 3}});
    design::button(
        PushButton4, this,
        {.name = "PushButton4", .at = {251, 228, 80, 20}, .caption = "Continuer", .page = {PagePanel1.get(), 3}});
    design::button(
        PushButton5, this,
        {.name = "PushButton5", .at = {153, 228, 80, 20}, .caption = "Fermer", .page = {PagePanel1.get(), 3}});
}

void sendDemoWindow::createControlsAfterBlock()
{
    // These controls are created but kept hidden and placed at x 1050, far past the window's right
    // edge.
    design::button(PushButton1, this,
                   {.name = "PushButton1", .at = {1050, 520, 80, 20}, .caption = "Send", .visible = false});
    design::field(LangLunavelt, this,
                  {.name = "LangLunavelt", .at = {1050, 560, 80, 22}, .text = "", .visible = false});
    // opened and the slider handlers pass these starting values, 0 for the top and 17 for the
    // bottom, to SetBorder.
    design::control(sldTop, this, {.name = "sldTop", .at = {1050, 600, 100, 16}, .visible = false})->setValue(0);
    design::control(sldBottom, this, {.name = "sldBottom", .at = {1050, 620, 100, 16}, .visible = false})->setValue(17);

    // Built by hand rather than through a design helper; it must exist before bindFormHandlers
    // sets its Action.
    TimerTransition = std::make_unique<fw::Timer>();
    TimerTransition->setMode(0);
    TimerTransition->setPeriod(1);
    PagePanel1->setValue(0);
}

// Each lambda captures this and dereferences a control, so every control must already have been
// created.
void sendDemoWindow::bindFormHandlers()
{
    PushButton1->Action = [this] { PushButton1_Action(); };
    PushButton2->Action = [this] { PushButton2_Action(); };
    PushButton3->Action = [this] { PushButton3_Action(); };
    PushButton4->Action = [this] { PushButton4_Action(); };
    PushButton5->Action = [this] { PushButton5_Action(); };
    sldBottom->ValueChanged = [this] { sldBottom_ValueChanged(); };
    sldTop->ValueChanged = [this] { sldTop_ValueChanged(); };
    TimerTransition->Action = [this] { TimerTransition_Action(); };
    AddMenuHandlers();
}

void sendDemoWindow::PushButton1_Action() { SendFormMail(*this, kSubmissionMailPort); }

// The send is started first, then the wheel is shown and page 2 set, and Transition draws that
// page before playing its flip.
void sendDemoWindow::PushButton2_Action()
{
    SendFormMail(*this, kSubmissionMailPort);
    ProgressWheel1->setVisible(true);
    PagePanel1->setValue(2);
    Transition();
}

// Cancel returns to the drop page and restores its backdrop, without a transition.
void sendDemoWindow::PushButton3_Action()
{
    PagePanel1->setValue(0);
    setBackdrop(draganddrop());
}

void sendDemoWindow::PushButton4_Action()
{
    PagePanel1->setValue(0);
    setBackdrop(draganddrop());
    Transition();
}

void sendDemoWindow::PushButton5_Action() { Close(); }

// Both sliders pass both values, so moving either one redraws the border with the current top and
// bottom.
void sendDemoWindow::sldBottom_ValueChanged() { SetBorder(sldTop->Value(), sldBottom->Value()); }
void sendDemoWindow::sldTop_ValueChanged() { SetBorder(sldTop->Value(), sldBottom->Value()); }

void sendDemoWindow::TimerTransition_Action()
{
    auto fade = std::make_shared<FadeTransition>(this);
    fade->Perform(1.0);
}

// A failed connection is no success: the user is told and may confirm again.
void sendDemoWindow::Socket1_Error(int32_t) { backToConfirmation(english() ? kNotSentEN : kNotSentFR); }

void sendDemoWindow::attachmentNotSent(const String& message) { backToConfirmation(message); }

// Going back to page 1 rather than 0 lets the user press Envoyer again straight away; the message
// box follows the page change.
void sendDemoWindow::backToConfirmation(const String& message)
{
    ProgressBar1->setVisible(false);
    PagePanel1->setValue(1);
    fw::MsgBox(message);
}

// Only a send the server accepted reaches the thanks page.
void sendDemoWindow::Socket1_MailSent()
{
    ProgressBar1->setVisible(false);
    PagePanel1->setValue(3);
}

// A refusal sends the user back to the drop page rather than to confirmation.
void sendDemoWindow::Socket1_ServerError(int32_t, const String&, fw::EmailMessagePtr)
{
    ProgressBar1->setVisible(false);
    // The window can close while the message box is up; the guard tells whether it is still open
    // before any control is touched.
    const fw::WindowGuard guard(this);
    fw::MsgBox(kRefused);
    if (!guard.open())
        return;
    PagePanel1->setValue(0);
    setBackdrop(draganddrop());
}

void sendDemoWindow::AddMenuHandlers()
{
    AddMenuHandler("FenêtreFermer", [this] { return _FenêtreFermer_Action(); });
}

// The dropped item's file goes to MailForm's takeDroppedFile; the action code is ignored.
void sendDemoWindow::Event_DropObject(fw::DragItem& obj, int32_t) { takeDroppedFile(obj.FolderItem()); }

// Accepts any file type for drop, then makes the tracker and receiver, setting each one's w
// back-pointer before AttachWindow. A failed attach only shows a message, and the window opens
// anyway.
void sendDemoWindow::opening()
{
    AcceptFileDrop("any");
    tr = std::make_unique<MyTracking>();
    tr->w = this;
    if (!tr->AttachWindow(this))
        fw::MsgBox("Failed to attach Tracker to the window.");
    re = std::make_unique<MyReceiver>();
    re->w = this;
    if (!re->AttachWindow(this))
        fw::MsgBox("Failed to attach Receiver to the window.");
}

// Applies the slider border once the window is open, using the starting values 0 and 17.
void sendDemoWindow::opened() { SetBorder(sldTop->Value(), sldBottom->Value()); }

bool sendDemoWindow::_FenêtreFermer_Action()
{
    Close();
    return false;
}

// Sets up a left flip for this window with no background or back colour, and refreshes so the
// current page is drawn. If a transition was made, it runs it with 1.0, waits and releases it;
// otherwise the page still changes, just without animation.
void sendDemoWindow::Transition()
{
    kit::CGSConnectionMBS connection;
    kit::CGSTransitionRequestMBS request;
    request.TransitionType = kit::CGSFlip;
    request.TransitionOption = kit::CGSLeft;
    request.HasBackGround = false;
    request.HasBackColor = false;
    request.Win = connection.CGSWindow(this);
    const kit::CGSTransitionPtr transition = connection.NewTransition(request);
    Refresh();
    if (transition) {
        transition->Invoke(1.0f);
        transition->Wait(0.0);
        transition->Release();
    }
}

// English captions for every labelled control, replacing the French ones set at creation.
void sendDemoWindow::Englishmultilingue()
{
    setTitle("To subject a freeware");
    StaticText12->setText("Drag and drop application");
    StaticText13->setText("You are going to send informations about a freeware that is not indexed into the data "
                          "base. Do you want to send them right now ?");
    PushButton3->setCaption("Cancel");
    PushButton2->setCaption("Send");
    StaticText14->setText("Sending...");
    StaticText15->setText("You spared some of your time to enlarge our data base, thank you very much !");
    PushButton5->setCaption("Close");
    PushButton4->setCaption("Continue");
}

// Puts back the French texts; StaticText13 and StaticText15 get their text only here or in the
// English function.
void sendDemoWindow::frenchmultilingue()
{
    setTitle("Soumettre un freeware");
    StaticText12->setText("Déplacez l'application ici");
    StaticText13->setText(
        "Vous êtes sur le point d'envoyer les informations d'un logiciel ne se trouvant pas dans la "
        "base de données de Lunavelt. Voulez-vous envoyer maintenant les informations de ce logiciel ?");
    PushButton3->setCaption("Annuler");
    PushButton2->setCaption("Envoyer");
    StaticText14->setText("Envoi en cours...");
    StaticText15->setText("Merci d'avoir pris un peu de votre temps pour agrandir la base de Lunavelt !");
    PushButton5->setCaption("Fermer");
    PushButton4->setCaption("Continuer");
}

// Returns the implicit instance; the class keyword is needed because this function hides the
// class's name.
class sendDemoWindow* sendDemoWindow() { return fw::implicitInstance<class sendDemoWindow>(); }
