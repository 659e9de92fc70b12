#pragma once

#include "framework/Controls.h"
#include "framework/Timer.h"
#include "framework/Window.h"

#include <memory>

// The technical sheet: a page-sized layout of the displayed record, never shown, drawn into
// a print job two seconds after it opens.
class printwind : public fw::Window {
public:
    // Controls, in creation order.
    std::unique_ptr<fw::StaticText> StaticText1, StaticText2, StaticText3, OSText, StaticText4, BinarText, MarkText,
        StaticText7, CatText, test, StaticText5, StaticText8, RemarqueText11, FrDescText, RemarqueText, RemarqueText1,
        StaticText9, StaticText10, StaticText11, CatText1;
    std::unique_ptr<fw::Timer> Timer1;
    std::unique_ptr<fw::EditField> LangLunavelt;

    void Timer1_Action();
    void LangLunavelt_TextChange();
    void Event_Open() override;
    void Englishmultilingue();
    void frenchmultilingue();

protected:
    void Layout() override;
    void CreateControls() override;
    // One print job of the sheet.
    void Print();

private:
    void _CreateControls0();
};

printwind* printwind();

// The print command of the toolbar and the File menu: the sheet filled and hidden, the wait
// window up; the print runs from the sheet's timer.
void printTechnicalSheet();
