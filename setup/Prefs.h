#pragma once

#include "app/Toolbars.h"
#include "framework/Controls.h"
#include "framework/Window.h"

#include <memory>

// The preferences window: language, catalogue check at launch.
class Prefs : public fw::Window {
public:
    std::unique_ptr<ToolbarPREF> ToolbarPREF1;
    std::unique_ptr<fw::CheckBox> CheckUpdate;
    std::unique_ptr<fw::PushButton> FrenchButton;
    std::unique_ptr<fw::PushButton> EnglishButton;
    void Event_Open() override;

protected:
    void Layout() override;
    void CreateControls() override;
};

Prefs* Prefs();
