#pragma once

#include "framework/Controls.h"
#include "framework/Window.h"

#include <memory>

// The first-run welcome assistant: asks for the interface language.
class assistantaccueil : public fw::Window {
public:
    std::unique_ptr<fw::StaticText> StaticText1;
    std::unique_ptr<fw::PushButton> FrenchButton;
    std::unique_ptr<fw::PushButton> EnglishButton;
    void Event_Open() override;

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void choose(const char* language);
};

assistantaccueil* assistantaccueil();
