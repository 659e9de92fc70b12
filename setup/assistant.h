#pragma once

#include "framework/Controls.h"
#include "framework/Window.h"

#include <memory>

// The catalogue re-installation assistant.
class assistant : public fw::Window {
public:
    std::unique_ptr<fw::StaticText> StaticText1;
    std::unique_ptr<fw::PushButton> PushButton1;
    void Event_Open() override;
    void Event_Close() override;

protected:
    void Layout() override;
    void CreateControls() override;
};

assistant* assistant();
