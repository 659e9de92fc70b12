#pragma once

#include "framework/Window.h"

#include <cstdint>
#include <string>

namespace BorderWindowSupport {

// The OS's content-border thicknesses in pixels, as the border calls take and return them.
struct HIContentBorderMetrics {
    float top = 0;
    float left = 0;
    float bottom = 0;
    float right = 0;

    // The 16 bytes as they lie in memory, or with each field's bytes reversed.
    std::string StringValue(bool littleEndian) const;
};

} // namespace BorderWindowSupport

// A window with OS content borders across the top and the bottom of its content; a click
// on either band drags the window. It takes the window's Activate, Deactivate, Minimize,
// Restore and MouseDown and raises events of its own for its subclasses (the *Event
// handlers below), since Minimize and Restore already name the window's own actions.
class BorderWindow : public fw::Window {
public:
    void Event_Deactivate() override;
    void Event_Activate() override;
    void Event_Restore() override;
    void Event_Minimize() override;
    bool Event_MouseDown(int x, int y) override;

    virtual bool Minimized() const { return bWindowCollapsed; }
    virtual bool Active() const { return bIsFront; }
    // Applies the border; stores the thicknesses only when the OS offers content borders.
    virtual void SetBorder(int32_t top, int32_t bottom);
    // The same, telling whether the OS offers content borders.
    virtual bool SetBorderResult(int32_t top, int32_t bottom);
    virtual BorderWindowSupport::HIContentBorderMetrics GetWindowBorder();

    // The thicknesses of the last border applied.
    int32_t borderTop() const { return iTopBorder; }
    int32_t borderBottom() const { return iBottomBorder; }

protected:
    // Events for subclasses. MouseDownEvent is raised for clicks outside the bands; true = handled.
    virtual void MinimizeEvent() { }
    virtual void RestoreEvent() { }
    virtual void ActivateEvent() { }
    virtual void DeactivateEvent() { }
    virtual bool MouseDownEvent(int32_t, int32_t) { return false; }

private:
    bool SetWindowBorder(int32_t top, int32_t bottom);
    void StartDrag(fw::Window* w);

    bool bWindowCollapsed = false;
    bool bIsFront = false;
    int32_t iTopBorder = 0;
    int32_t iBottomBorder = 0;
};
