#pragma once

#include "framework/Controls.h"
#include "framework/Window.h"

#include <memory>

// The controls of the assistants' pages, made from their design values.
namespace pagecontrols {

struct Place {
    int left, top, width, height;
};

// Makes a control of the window under its design name, on a page of the panel (no panel: on no page).
template <class T> T* make(std::unique_ptr<T>& slot, fw::Window* w, const char* name, fw::PagePanel* panel, int page)
{
    slot = std::make_unique<T>(w);
    slot->Name = name;
    if (panel)
        slot->setPage(panel, page);
    return slot.get();
}

// A label; size 0 is the default size.
fw::StaticText* label(std::unique_ptr<fw::StaticText>& slot, fw::Window* w, const char* name, fw::PagePanel* panel,
                      int page, Place p, double size, bool bold, bool multiline, const char* text);

fw::PushButton* button(std::unique_ptr<fw::PushButton>& slot, fw::Window* w, const char* name, fw::PagePanel* panel,
                       int page, Place p, const char* caption, bool enabled = true);

} // namespace pagecontrols
