#include "setup/assistantaccueil.h"

#include "app/Pictures.h"
#include "catalogue/Mainwin.h"

void assistantaccueil::Layout()
{
    setBackdrop(FondAssistant2());
    setSize(590, 470);
    FrameKind = Document;
    Placement = 2;
    setTitle("Bienvenue / Welcome");
}

void assistantaccueil::CreateControls()
{
    StaticText1 = std::make_unique<fw::StaticText>(this);
    StaticText1->Name = "StaticText1";
    StaticText1->setBounds(40, 300, 510, 40);
    StaticText1->style.TextSize = 14;
    StaticText1->style.TextAlign = 2;
    StaticText1->Multiline = true;
    StaticText1->applyStyle();
    StaticText1->setText("Choisissez votre langue\rChoose your language");
    FrenchButton = std::make_unique<fw::PushButton>(this);
    FrenchButton->Name = "FrenchButton";
    FrenchButton->setBounds(110, 370, 170, 30);
    FrenchButton->setCaption("Français");
    EnglishButton = std::make_unique<fw::PushButton>(this);
    EnglishButton->Name = "EnglishButton";
    EnglishButton->setBounds(310, 370, 170, 30);
    EnglishButton->setCaption("English");
    FrenchButton->Action = [this] { choose("French"); };
    EnglishButton->Action = [this] { choose("English"); };
}

void assistantaccueil::Event_Open() { Mainwin()->setVisible(false); }

void assistantaccueil::choose(const char* language)
{
    class Mainwin* main = Mainwin();
    main->checklangage->setText(language);
    if (isEnglish(language))
        main->TransitionEN();
    else
        main->TransitionFR();
    main->setVisible(true);
    Close();
}

class assistantaccueil* assistantaccueil() { return fw::implicitInstance<class assistantaccueil>(); }
