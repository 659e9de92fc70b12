#include "mail/Signalermiseajour.h"

#include "framework/DragItem.h"
#include "framework/System.h"
#include "mail/TechnicalSheet.h"
#include "shell/MainwinState.h"

namespace {

const MailBlockDesign kBlock = {567,
                                false,
                                "",
                                false,
                                MailAddresses::kDeveloper,
                                MailAddresses::kDeveloper,
                                "Mise à jour signalée ! (Lunavelt)",
                                "De:",
                                "A:",
                                "Sujet:"};

const char* const kNotSentFR = "Le signalement de mise à jour n'a pas pu être envoyé. Veuillez réessayer plus tard.";
const char* const kNotSentEN = "The update report could not be sent. Please try again later.";

} // namespace

fw::String Signalermiseajour::ReportLine(const String& name, const String& version, const String& site)
{
    return "Nom du logiciel : " + htmlEscaped(name) + "-----Version du logiciel : " + htmlEscaped(version) +
        "-----Site web :" + htmlEscaped(site);
}

void Signalermiseajour::Layout() { layoutMailSheet(*this, 203); }

void Signalermiseajour::CreateControls() { _CreateControls0(); }

void Signalermiseajour::_CreateControls0()
{
    PagePanel1 = std::make_unique<fw::PagePanel>(this, 2);
    PagePanel1->Name = "PagePanel1";
    PagePanel1->setBounds(0, 0, 534, 204);
    FormBuilder b(this, PagePanel1.get());

    ProgressWheel1 = std::make_unique<fw::ProgressWheel>(this);
    ProgressWheel1->Name = "ProgressWheel1";
    ProgressWheel1->setBounds(249, 69, 36, 34);
    ProgressWheel1->setPage(PagePanel1.get(), 0);
    b.text(StaticText12, "StaticText12", {162, 115, 209, 20}, 0, "Envoi en cours ...", 18, true, 2, false, true);
    b.text(StaticText13, "StaticText13", {91, 68, 348, 34}, 1,
           "Merci d'avoir pris un peu de votre temps pour corriger la base de Lunavelt !", 0, false, 2, true, true);
    b.button(PushButton3, "PushButton3", {225, 134, 80, 20}, 1, "Fermer");

    createMailSettingsBlock(this, kBlock);
    Separator1 = std::make_unique<fw::Separator>(this);
    Separator1->Name = "Separator1";
    Separator1->setBounds(567, 120, 380, 4);
    b.button(PushButton1, "PushButton1", {439, 403, 75, 20}, -1, "Envoyer");
    b.button(PushButton2, "PushButton2", {339, 403, 80, 20}, -1, "Annuler");
    b.field(LangLunavelt, "LangLunavelt", {629, 520, 80, 22}, -1);
    for (fw::Control* parked : std::initializer_list<fw::Control*>{Separator1.get(), PushButton1.get(),
                                                                   PushButton2.get(), LangLunavelt.get()})
        parked->setVisible(false);

    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setMode(0);
    Timer1->setPeriod(5000);
    PagePanel1->setValue(0);

    // handlers, bound once the design values are in place
    bindMailSettingsBlock();
    PushButton3->Action = [this] { PushButton3_Action(); };
    PushButton1->Action = [this] { PushButton1_Action(); };
    PushButton2->Action = [this] { PushButton2_Action(); };
    Timer1->Action = [this] { Timer1_Action(); };
}

void Signalermiseajour::Socket1_MailSent()
{
    ProgressBar1->setVisible(false);
    PagePanel1->setValue(1);
}

// Nothing to correct in this window: the user is told, and the window goes.
void Signalermiseajour::notSent()
{
    const String message = english() ? kNotSentEN : kNotSentFR;
    ProgressBar1->setVisible(false);
    Close();
    fw::MsgBox(message);
}

void Signalermiseajour::Socket1_ServerError(int32_t, const String&, fw::EmailMessagePtr) { notSent(); }
void Signalermiseajour::Socket1_Error(int32_t) { notSent(); }

void Signalermiseajour::PushButton3_Action() { Close(); }

void Signalermiseajour::PushButton1_Action()
{
    SendFormMail(*this, kReportMailPort);
    PagePanel1->setValue(1);
}

void Signalermiseajour::PushButton2_Action() { Close(); }

// The sending page stays until the server answers.
void Signalermiseajour::Timer1_Action() { SendFormMail(*this, kReportMailPort); }

void Signalermiseajour::Event_DropObject(fw::DragItem& obj, int32_t)
{
    fileFld->setText(obj.FolderItem().AbsolutePath());
}

void Signalermiseajour::Event_Open()
{
    AcceptFileDrop("any");
    MainwinState* main = mainwinState();
    htmlFld->setText(ReportLine(main->NameText->Text(), main->VersionText->Text(), main->WebLinkText));
    Timer1->setMode(1);
    followMainwinLanguage();
}

void Signalermiseajour::Event_Close() { keepSendingAfterClose(english() ? kNotSentEN : kNotSentFR); }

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

class Signalermiseajour* Signalermiseajour() { return fw::implicitInstance<class Signalermiseajour>(); }
