/*
 * Runs the small wait window shown while the technical sheet prints: a caption, a progress bar
 * left at zero and a hidden edit field carrying the interface language. Opening copies the
 * language from Mainwin into that field, and its TextChange handler picks the English or French
 * caption. Closing the window also closes a printwind sheet if one is live.
 */
#include "catalogue/loadprint.h"

#include "catalogue/Mainwin.h"
#include "catalogue/printwind.h"
#include "components/Design.h"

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
    design::label(StaticText1, this,
                  {.name = "StaticText1", .at = {13, 25, 338, 20}, .text = "Assemblage des éléments..."});
    design::control(ProgressBar1, this, {.name = "ProgressBar1", .at = {13, 57, 338, 20}});
    // Maximum and value are both zero, so the bar shows no progress; nothing in this window moves
    // it later.
    ProgressBar1->setMaximum(0);
    ProgressBar1->setValue(0);
    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {657, 131, 80, 22}, .visible = false});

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
