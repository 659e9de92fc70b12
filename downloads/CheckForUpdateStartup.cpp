#include "downloads/CheckForUpdateStartup.h"

#include "catalogue/Mainwin.h"

void CheckForUpdateStartup::Layout()
{
    setSize(400, 140);
    FrameKind = Floating;
    Placement = 2;
    setTitle("Lunavelt");
}

void CheckForUpdateStartup::CreateControls()
{
    LangLunavelt = std::make_unique<fw::EditField>(this);
    LangLunavelt->Name = "LangLunavelt";
    LangLunavelt->setBounds(-200, -200, 80, 22);
    LangLunavelt->setVisible(false);
    TimerFR = std::make_unique<fw::Timer>();
    TimerFR->setPeriod(1000);
}

void CheckForUpdateStartup::Event_Open()
{
    LangLunavelt->setText(Mainwin()->checklangage->Text());
    TimerFR->setMode(1);
}

class CheckForUpdateStartup* CheckForUpdateStartup()
{
    return fw::implicitInstance<class CheckForUpdateStartup>();
}
