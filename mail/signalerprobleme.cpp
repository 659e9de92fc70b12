#include "mail/signalerprobleme.h"

#include "components/carbonDeclares.h"
#include "framework/DragItem.h"
#include "framework/System.h"
#include "mail/TechnicalSheet.h"

namespace {

const MailBlockDesign kBlock = {567, false, "", false, "", MailAddresses::kDeveloper, "", "De:", "A:", "Sujet:"};

const char* const kKindsFR[] = {"",
                                "Bug-Crash",
                                "Suggestion d'une fonction",
                                "Proposition d'une traduction",
                                "Un problème dans une fiche technique",
                                "Autre"};
const char* const kKindsEN[] = {
    "", "Bogue", "Crash", "Suggestion of a function", "Proposal for a translation", "A problem in a chart", "Other"};

const char* const kThanksFR = "Merci d'avoir pris un peu de votre temps pour corriger Tallowmarch Lunavelt ! Dans "
                              "quelques heures, un développeur de Tallowmarch prendra contact avec vous pour en savoir "
                              "plus sur le problème.";

const char* const kNotSentFR = "Votre rapport n'a pas pu être envoyé. Veuillez réessayer plus tard.";
const char* const kNotSentEN = "Your report could not be sent. Please try again later.";

} // namespace

void signalerprobleme::Layout() { layoutMailSheet(*this, kFormHeight); }

void signalerprobleme::CreateControls() { _CreateControls0(); }

void signalerprobleme::_CreateControls0()
{
    PagePanel1 = std::make_unique<fw::PagePanel>(this, 3);
    PagePanel1->Name = "PagePanel1";
    PagePanel1->setBounds(0, 0, 534, 555);
    FormBuilder b(this, PagePanel1.get());

    b.text(StaticText19, "StaticText19", {13, 30, 149, 20}, 0, "Type de problème :", 0, false, 3);
    PagePanel2 = std::make_unique<fw::PagePanel>(this, 2);
    PagePanel2->Name = "PagePanel2";
    PagePanel2->setBounds(169, 17, 354, 49);
    PagePanel2->setPage(PagePanel1.get(), 0);
    auto kinds = [&](std::unique_ptr<fw::PopupMenu>& slot, const char* name, int page, const char* const* items,
                     std::size_t count) {
        slot = std::make_unique<fw::PopupMenu>(this);
        slot->Name = name;
        slot->setBounds(174, 29, 343, 20);
        slot->setPage(PagePanel2.get(), page);
        slot->setParentControl(PagePanel2.get());
        for (std::size_t i = 0; i < count; ++i)
            slot->AddRow(items[i]);
        slot->setListIndex(0);
    };
    kinds(PopupMenu2, "PopupMenu2", 0, kKindsFR, std::size(kKindsFR));
    kinds(PopupMenu3, "PopupMenu3", 1, kKindsEN, std::size(kKindsEN));
    b.text(StaticText20, "StaticText20", {12, 69, 149, 20}, 0, "Votre nom :", 0, false, 3);
    b.field(EditField3, "EditField3", {174, 67, 343, 22}, 0);
    b.text(StaticText21, "StaticText21", {13, 107, 149, 20}, 0, "Votre prénom :", 0, false, 3);
    b.field(EditField4, "EditField4", {174, 106, 343, 22}, 0);
    b.text(StaticText22, "StaticText22", {12, 142, 149, 20}, 0, "Votre adresse email :", 0, false, 3);
    b.field(EditField5, "EditField5", {174, 141, 343, 22}, 0);
    Separator1 = std::make_unique<fw::Separator>(this);
    Separator1->Name = "Separator1";
    Separator1->setBounds(0, 182, 534, 10);
    Separator1->setPage(PagePanel1.get(), 0);
    b.text(StaticText14, "StaticText14", {16, 204, 421, 20}, 0,
           "Veuillez faire un descriptif complet du problème. Merci !");
    b.field(EditField1, "EditField1", {16, 236, 501, 267}, 0, true);
    b.button(PushButton5, "PushButton5", {335, 517, 80, 20}, 0, "Annuler");
    b.button(PushButton4, "PushButton4", {437, 517, 80, 20}, 0, "Envoyer", true);

    ProgressWheel1 = std::make_unique<fw::ProgressWheel>(this);
    ProgressWheel1->Name = "ProgressWheel1";
    ProgressWheel1->setBounds(249, 84, 36, 35);
    ProgressWheel1->setPage(PagePanel1.get(), 1);
    b.text(StaticText15, "StaticText15", {161, 126, 213, 20}, 1, "Envoi en cours ...", 18, true, 2, false, true);
    b.text(StaticText23, "StaticText23", {173, 13, 190, 100}, 2, "Merci !", 40, true, 2, false, true);
    b.text(StaticText16, "StaticText16", {72, 98, 390, 72}, 2, kThanksFR, 0, false, 2, true, true);
    b.button(PushButton6, "PushButton6", {228, 186, 80, 20}, 2, "Fermer");

    createMailSettingsBlock(this, kBlock);
    b.button(PushButton1, "PushButton1", {966, 672, 75, 20}, -1, "Envoyer");
    b.button(PushButton2, "PushButton2", {866, 672, 80, 20}, -1, "Annuler");
    b.field(EditField2, "EditField2", {16, 749, 238, 22}, -1);
    b.field(LangLunavelt, "LangLunavelt", {74, -34, 80, 22}, -1);
    for (fw::Control* parked : std::initializer_list<fw::Control*>{PushButton1.get(), PushButton2.get(),
                                                                   EditField2.get(), LangLunavelt.get()})
        parked->setVisible(false);

    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setMode(0);
    Timer1->setPeriod(5000);
    PagePanel2->setValue(0);
    PagePanel1->setValue(0);

    // handlers, bound once the design values are in place
    bindMailSettingsBlock();
    PushButton4->Action = [this] { PushButton4_Action(); };
    PushButton5->Action = [this] { PushButton5_Action(); };
    PushButton6->Action = [this] { PushButton6_Action(); };
    PushButton1->Action = [this] { PushButton1_Action(); };
    PushButton2->Action = [this] { PushButton2_Action(); };
    Timer1->Action = [this] { Timer1_Action(); };
}

void signalerprobleme::PushButton4_Action()
{
    const String kind = PopupMenu2->Text() + PopupMenu3->Text();
    subjectFld->setText("Problème(s) signalé pour Lunavelt " + kind);
    fromAddressFld->setText(EditField5->Text());
    // what the user typed reads as typed, never as markup
    htmlFld->setText(htmlEscapedLines(kind) + "-----" + htmlEscapedLines(EditField3->Text()) + "-----" +
                     htmlEscapedLines(EditField4->Text()) + "-----" + htmlEscapedLines(EditField5->Text()) + "-----" +
                     htmlEscapedLines(EditField1->Text()));
    Timer1->setMode(1);
    PagePanel1->setValue(1);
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

void signalerprobleme::Socket1_ServerError(int32_t, const String& text, fw::EmailMessagePtr)
{
    backToForm(String(english() ? kNotSentEN : kNotSentFR) + "\r" + text);
}

void signalerprobleme::Socket1_Error(int32_t) { backToForm(english() ? kNotSentEN : kNotSentFR); }

void signalerprobleme::backToForm(const String& message)
{
    forgetUnsent();
    ProgressBar1->setVisible(false);
    PagePanel1->setValue(0);
    if (Height() != kFormHeight)
        carbonDeclares::SmoothResize(this, Width(), kFormHeight, 0);
    fw::MsgBox(message);
}

void signalerprobleme::PushButton1_Action()
{
    SendFormMail(*this, kReportMailPort);
    PagePanel1->setValue(1);
}

void signalerprobleme::PushButton2_Action() { Close(); }

// The sending page stays until the server answers.
void signalerprobleme::Timer1_Action()
{
    bodyFld->setText(EditField1->Text() + EditField2->Text());
    SendFormMail(*this, kReportMailPort);
}

void signalerprobleme::Event_DropObject(fw::DragItem& obj, int32_t)
{
    fileFld->setText(obj.FolderItem().AbsolutePath());
}

void signalerprobleme::Event_Open()
{
    AcceptFileDrop("any");
    followMainwinLanguage();
}

void signalerprobleme::Event_Close() { keepSendingAfterClose(english() ? kNotSentEN : kNotSentFR); }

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

class signalerprobleme* signalerprobleme() { return fw::implicitInstance<class signalerprobleme>(); }
