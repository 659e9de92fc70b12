#include "catalogue/loadprint.h"

#include "catalogue/Mainwin.h"
#include "catalogue/printwind.h"

#include <typeinfo>

void loadprint::Layout()
{
    setSize(364, 106);
    FrameKind = MovableModal;
    setTitle("");
    Resizable = false;
}

void loadprint::CreateControls() { _CreateControls0(); }

void loadprint::_CreateControls0()
{
    StaticText1 = std::make_unique<fw::StaticText>(this);
    StaticText1->Name = "StaticText1";
    StaticText1->setBounds(13, 25, 338, 20);
    StaticText1->setText("Assemblage des éléments...");

    ProgressBar1 = std::make_unique<fw::ProgressBar>(this);
    ProgressBar1->Name = "ProgressBar1";
    ProgressBar1->setBounds(13, 57, 338, 20);
    ProgressBar1->setMaximum(0);
    ProgressBar1->setValue(0);

    LangLunavelt = std::make_unique<fw::EditField>(this);
    LangLunavelt->Name = "LangLunavelt";
    LangLunavelt->setBounds(657, 131, 80, 22);
    LangLunavelt->setVisible(false);

    LangLunavelt->TextChange = [this] { LangLunavelt_TextChange(); };
}

void loadprint::Event_Open() { LangLunavelt->setText(Mainwin()->checklangage->Text()); }

void loadprint::Event_Close()
{
    // only a sheet that exists is closed: the accessor would open a new one and print it
    if (fw::Window* sheet = fw::Window::liveInstance(typeid(class printwind)))
        sheet->Close();
}

void loadprint::LangLunavelt_TextChange()
{
    if (isEnglish(LangLunavelt->Text()))
        Englishmultilingue();
    else
        frenchmultilingue();
}

void loadprint::Englishmultilingue() { StaticText1->setText("Assembling elements..."); }

void loadprint::frenchmultilingue() { StaticText1->setText("Assemblage des éléments..."); }

class loadprint* loadprint() { return fw::implicitInstance<class loadprint>(); }
