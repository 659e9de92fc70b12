#pragma once

#include "framework/Timer.h"
#include "framework/Window.h"

#include <memory>

// The download-finished notice: a translucent black box with one white line near the top
// left of the screen, faded out 1500 ms after it opened.
class AgentDownload : public fw::Window {
public:
    std::unique_ptr<fw::Timer> Timer1;

    void Timer1_Action();
    void Event_Open() override;
    void Event_Paint(fw::Graphics& g) override;
    // Fades the notice out and closes it.
    void Transition();

    fw::String Text() const { return text; }

protected:
    void Layout() override;
    void CreateControls() override;
    fw::String text;

private:
    void _CreateControls0();
};

AgentDownload* AgentDownload();
