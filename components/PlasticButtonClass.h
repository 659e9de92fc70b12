#pragma once

#include "framework/Controls.h"

#include <cstdint>
#include <functional>

// A push button drawn from pictures: a left cap, a stretched middle and a right cap,
// masked, with the caption centred on them. Three looks: normal, pressed, disabled.
// It handles the canvas's events itself; its users see Open (inherited) and Action.
class PlasticButtonClass : public fw::Canvas {
public:
    // A button: Tab reaches it and Space or Return presses it.
    explicit PlasticButtonClass(fw::Window* owner);

    // Where every button takes its slice pictures from: the picture accessors of the
    // application, which this library cannot see. An empty accessor draws nothing.
    struct Slices {
        std::function<fw::PicturePtr()> Left, LeftMask, LeftPress;
        std::function<fw::PicturePtr()> Middle, MiddleMask, MiddlePress;
        std::function<fw::PicturePtr()> Right, RightMask, RightPress;
    };
    static void setSlices(const Slices& slices);

    fw::String Caption;
    fw::String TextFont;
    int32_t TextSize = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    fw::Color TextColor;

    // Raised when the mouse is released inside the button, and by Press.
    std::function<void()> Action;

    void Press();
    void Enable();
    void Disable();
    void setCaption(const fw::String& s);

    // The control's Open handler: raises Open first, then sets the height and the look.
    void raiseOpen() override;

protected:
    void Event_Paint(fw::Graphics& g) override;
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    bool Event_KeyDown(const fw::String& key) override;
    void Event_GotFocus() override;
    void Event_LostFocus() override;

    bool isInside(int32_t x, int32_t y) const;
    void DrawButton();

    int32_t lastWidth = 0;
    int32_t mode = 0; // 0 normal, 1 pressed, 2 disabled

private:
    // The canvas events the button handles itself are not for its users.
    using fw::Canvas::GotFocus;
    using fw::Canvas::KeyDown;
    using fw::Canvas::LostFocus;
    using fw::Canvas::MouseDown;
    using fw::Canvas::MouseDrag;
    using fw::Canvas::MouseUp;
    using fw::Canvas::Paint;

    int32_t modeFromEnabled() const;
};
