#pragma once

#include "framework/Controls.h"
#include "framework/FolderItem.h"
#include "framework/Timer.h"
#include "framework/Window.h"
#include "shell/Toolbars.h"

#include <memory>

// The preferences window: the downloads folder and the catalogue check at launch on the
// General page, the interface language on the Languages page. It keeps nothing itself: every
// change goes at once into the main window's settings fields.
class Prefs : public fw::Window {
public:
    using String = fw::String;

    std::unique_ptr<ToolbarPREF> ToolbarPREF1;
    std::unique_ptr<fw::PagePanel> PagePanel1;
    std::unique_ptr<fw::StaticText> StaticText3;
    std::unique_ptr<fw::PushButton> PushButton1;
    std::unique_ptr<fw::StaticText> StaticText4;
    std::unique_ptr<fw::Separator> Separator1;
    std::unique_ptr<fw::CheckBox> CheckBox1;
    std::unique_ptr<fw::StaticText> StaticText2;
    std::unique_ptr<fw::PagePanel> PagePanel2;
    std::unique_ptr<fw::PopupMenu> PopupMenu2;
    std::unique_ptr<fw::PopupMenu> PopupMenu3;
    std::unique_ptr<fw::StaticText> StaticText5;
    std::unique_ptr<fw::EditField> EditField1;
    std::unique_ptr<fw::EditField> unixpath;
    std::unique_ptr<fw::Timer> TimerFolder;
    std::unique_ptr<fw::EditField> LangLunavelt;

    void ToolbarPREF1_Action(fw::ToolItem* item);
    void CheckBox1_Action();
    void PushButton1_Action();
    void StaticText4_Open();
    void PopupMenu2_Change();
    void PopupMenu3_Change();
    void EditField1_Open();
    void EditField1_TextChange();
    void TimerFolder_Action();
    void unixpath_TextChange();
    void LangLunavelt_TextChange();
    void AddMenuHandlers();
    void Event_Open() override;
    bool _FenêtreFermer_Action();
    void run(const fw::FolderItem& f);
    void Englishmultilingue();
    void frenchmultilingue();

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void _CreateControls0();
    void languageChosen(const fw::PopupMenu& popup);
    void relabel(bool toEnglish);
    bool english() const;
};

Prefs* Prefs();
