#include "setup/assistant.h"

#include "catalogue/Mainwin.h"

void assistant::Layout()
{
    setSize(440, 140);
    FrameKind = Document;
    Placement = 2;
    setTitle("Réinstaller la base de données");
}

void assistant::CreateControls()
{
    StaticText1 = std::make_unique<fw::StaticText>(this);
    StaticText1->setBounds(20, 20, 400, 60);
    StaticText1->Multiline = true;
    StaticText1->applyStyle();
    StaticText1->setText("La réinstallation de la base de données n'est pas encore disponible dans cette version.");
    PushButton1 = std::make_unique<fw::PushButton>(this);
    PushButton1->setBounds(320, 96, 100, 28);
    PushButton1->setCaption("Fermer");
    PushButton1->Action = [this] { Close(); };
}

void assistant::Event_Open() { Mainwin()->setVisible(false); }

void assistant::Event_Close() { Mainwin()->setVisible(true); }

class assistant* assistant() { return fw::implicitInstance<class assistant>(); }
