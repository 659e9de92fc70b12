/*
 * Declares the wait window loadprint, with its three controls and language handlers, and the free
 * accessor loadprint(), which returns its instance through fw::implicitInstance.
 */
#pragma once

#include "framework/Controls.h"
#include "framework/Window.h"

#include <memory>

// The wait window shown while the technical sheet is printed.
class loadprint : public fw::Window {
public:
    std::unique_ptr<fw::StaticText> StaticText1;
    std::unique_ptr<fw::ProgressBar> ProgressBar1;
    // Hidden; holds the language text that LangLunavelt_TextChange reads.
    std::unique_ptr<fw::EditField> LangLunavelt;

    void LangLunavelt_TextChange();
    void Event_Close() override;
    void Event_Open() override;
    void Englishmultilingue();
    void frenchmultilingue();

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void _CreateControls0();
};

loadprint* loadprint();
