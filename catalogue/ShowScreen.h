#pragma once

#include "framework/Controls.h"
#include "framework/HTMLViewer.h"
#include "framework/Window.h"

#include <cstdint>
#include <memory>

// The screenshot viewer: the displayed record's screenshot page, its name as heading.
class ShowScreen : public fw::Window {
public:
    using String = fw::String;

    // Controls, in creation order.
    std::unique_ptr<fw::HTMLViewer> HTMLViewer1;
    std::unique_ptr<fw::StaticText> NameText;
    std::unique_ptr<fw::Separator> Separator1, Separator2;
    std::unique_ptr<fw::ProgressBar> ProgressBar1;
    std::unique_ptr<fw::EditField> LangLunavelt;

    void NameText_Open();
    void LangLunavelt_TextChange();
    void HTMLViewer1_DocumentBegin(const String& url);
    void HTMLViewer1_DocumentProgressChanged(const String& url, int32_t percent);
    void HTMLViewer1_DocumentComplete(const String& url);
    void AddMenuHandlers();
    void Event_Open() override;
    bool _FenêtreFermer_Action();
    void Englishmultilingue();
    void frenchmultilingue();

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void _CreateControls0();
};

ShowScreen* ShowScreen();

// What a screenshot button does: the viewer, open or new, to the front with the address loaded.
void showScreenshot(const fw::String& url);
