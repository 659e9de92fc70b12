#pragma once

#include "framework/Window.h"

#include <cstdint>

// A window with content borders at its top and bottom; clicks on the borders drag it.
class BorderWindow : public fw::Window {
public:
    void SetBorder(int32_t top, int32_t bottom);
    int32_t borderTop() const { return m_top; }
    int32_t borderBottom() const { return m_bottom; }

    // Raised for clicks outside the border strips; true = handled.
    virtual bool MouseDown(int32_t, int32_t) { return false; }

protected:
    bool Event_MouseDown(int x, int y) override;

private:
    int32_t m_top = 0;
    int32_t m_bottom = 0;
};
