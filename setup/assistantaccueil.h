#pragma once

#include "framework/Controls.h"
#include "framework/FolderItem.h"
#include "framework/Timer.h"
#include "framework/Window.h"

#include <memory>

// The first-run welcome assistant: the interface language, the licence agreement, the
// downloads folder and a word of thanks, in a French run (pages 2 to 4) or an English run
// (pages 5 to 7). It stores nothing itself: what it decides goes into the main window's
// settings fields.
class assistantaccueil : public fw::Window {
public:
    using String = fw::String;

    std::unique_ptr<fw::PagePanel> PagePanel1;
    // page 1: language
    std::unique_ptr<fw::StaticText> StaticText1, StaticText5;
    std::unique_ptr<fw::PopupMenu> PopupMenu2;
    std::unique_ptr<fw::PushButton> PushButton1;
    // page 2: French licence
    std::unique_ptr<fw::StaticText> StaticText2;
    std::unique_ptr<fw::EditField> EditField1;
    std::unique_ptr<fw::PushButton> PushButton4, PushButton5;
    std::unique_ptr<fw::ProgressWheel> ProgressWheel1;
    std::unique_ptr<fw::StaticText> StaticText6;
    // page 3: French downloads folder
    std::unique_ptr<fw::StaticText> StaticText12, StaticText13, StaticText14;
    std::unique_ptr<fw::PushButton> PushButton2, PushButton9;
    // page 4: French thanks
    std::unique_ptr<fw::StaticText> StaticText3, StaticText7;
    std::unique_ptr<fw::PushButton> PushButton3;
    // page 5: English licence
    std::unique_ptr<fw::StaticText> StaticText8;
    std::unique_ptr<fw::EditField> EditField2;
    std::unique_ptr<fw::PushButton> PushButton7, PushButton6;
    std::unique_ptr<fw::ProgressWheel> ProgressWheel2;
    std::unique_ptr<fw::StaticText> StaticText9;
    // page 6: English downloads folder
    std::unique_ptr<fw::StaticText> StaticText15, StaticText16, StaticText17;
    std::unique_ptr<fw::PushButton> PushButton10, PushButton12;
    // page 7: English thanks
    std::unique_ptr<fw::StaticText> StaticText10, StaticText11;
    std::unique_ptr<fw::PushButton> PushButton8;
    // hidden state
    std::unique_ptr<fw::EditField> unixpath;
    std::unique_ptr<fw::Timer> TimerFolder;
    std::unique_ptr<fw::Timer> Timer1;

    void PushButton1_Action();
    void PushButton3_Action();
    void PopupMenu2_Change();
    void PushButton4_Action();
    void PushButton5_Action();
    void PushButton6_Action();
    void PushButton7_Action();
    void PushButton8_Action();
    void PushButton2_Action();
    void TimerFolder_Action();
    void PushButton9_Action();
    void PushButton10_Action();
    void PushButton12_Action();
    void Timer1_Action();
    void unixpath_TextChange();
    void Event_Open() override;
    void Transition();
    void run(const fw::FolderItem& f);

    bool Event_CancelClose(bool appQuitting) override;
    void Event_Close() override;

    // The licence text of a language ("French" or "English") as the bundle carries it, lines
    // separated by CR; "" when it cannot be read.
    static String LicenceText(const String& language);

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void _CreateControls0();
    void _CreateControls1();
    void goTo(int page);
    void refuse(fw::StaticText& waitLabel, fw::ProgressWheel& wheel);
    void finish();
    void chooseFolder();
    bool englishRun() const;
    // the licence was accepted: from then on the assistant only ends by showing the main window
    bool m_accepted = false;
    bool m_finished = false;
};

assistantaccueil* assistantaccueil();
