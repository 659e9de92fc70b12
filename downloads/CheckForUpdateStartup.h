#pragma once

#include "framework/Controls.h"
#include "framework/Timer.h"
#include "framework/Window.h"

#include <memory>

// The start-up twin of the program-update window: built hidden at launch, it runs
// its check on its own timer and shows itself only when the user accepts an update.
class CheckForUpdateStartup : public fw::Window {
public:
    std::unique_ptr<fw::EditField> LangLunavelt;
    std::unique_ptr<fw::Timer> TimerFR;
    void Event_Open() override;

protected:
    void Layout() override;
    void CreateControls() override;
};

CheckForUpdateStartup* CheckForUpdateStartup();
