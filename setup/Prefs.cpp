#include "setup/Prefs.h"

#include "catalogue/Mainwin.h"

void Prefs::Layout()
{
    setSize(420, 160);
    FrameKind = Document;
    Placement = 2;
    setTitle("Préférences");
    MinimizeButton = false;
}

void Prefs::CreateControls()
{
    ToolbarPREF1 = std::make_unique<ToolbarPREF>(this);
    CheckUpdate = std::make_unique<fw::CheckBox>(this);
    CheckUpdate->setBounds(20, 20, 380, 20);
    CheckUpdate->setCaption("Rechercher une mise à jour de la base au démarrage");
    FrenchButton = std::make_unique<fw::PushButton>(this);
    FrenchButton->setBounds(20, 70, 180, 28);
    FrenchButton->setCaption("Français");
    EnglishButton = std::make_unique<fw::PushButton>(this);
    EnglishButton->setBounds(220, 70, 180, 28);
    EnglishButton->setCaption("English");

    FrenchButton->Action = [] {
        Mainwin()->checklangage->setText("French");
        Mainwin()->TransitionFR();
    };
    EnglishButton->Action = [] {
        Mainwin()->checklangage->setText("English");
        Mainwin()->TransitionEN();
    };
    AddMenuHandler("FenêtreFermer", [this] {
        Close();
        return false;
    });
}

void Prefs::Event_Open()
{
    // shown as stored, bound afterwards so showing it writes nothing back
    CheckUpdate->setValue(!fw::textEquals(Mainwin()->EditField1->Text(), "noupdate"));
    CheckUpdate->Action = [this] { Mainwin()->EditField1->setText(CheckUpdate->Value() ? "update" : "noupdate"); };
}

class Prefs* Prefs() { return fw::implicitInstance<class Prefs>(); }
