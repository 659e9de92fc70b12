#pragma once

#include "framework/Controls.h"

#include <memory>
#include <optional>
#include <vector>

namespace fw {
class Window;
}
class PlasticButtonClass;

// A window's controls stated by their design values, one builder per kind of control:
//
//   design::label(NameText, this, {.name = "NameText", .at = {202, 213, 206, 28}, .text = "Aucun",
//                                  .size = 16, .bold = true, .visible = false});
//
// Each builder makes the control in its slot, gives it its design name and bounds, then the
// values named; what is left out keeps the control's own default. Fields come in one order in
// every struct (designated initialisers follow it): name, at, content, look, flags, visible,
// enabled, page. Design values raise no events: bind the handlers after.
namespace design {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// A page of a page panel; no panel: the control is on no page.
struct Page {
    fw::PagePanel* panel = nullptr;
    int index = 0;
};

struct Label {
    const char* name = "";
    Rect at = {};
    fw::String text = {};
    const char* font = nullptr; // null: the system font
    double size = 0; // 0: the default size
    bool bold = false;
    int align = 0; // 0 default, 1 left, 2 centre, 3 right
    std::optional<fw::Color> color = {};
    bool multiline = false;
    bool visible = true;
    Page page = {};
};

struct Button {
    const char* name = "";
    Rect at = {};
    fw::String caption = {};
    double size = 0; // 0: the button keeps its own font
    bool isDefault = false;
    bool visible = true;
    bool enabled = true;
    Page page = {};
};

struct Field {
    const char* name = "";
    Rect at = {};
    std::optional<fw::String> text = {};
    const char* font = nullptr; // null with no size and no colour: the field keeps its own font
    double size = 0;
    std::optional<fw::Color> color = {};
    bool multiline = false;
    bool password = false;
    bool readOnly = false;
    bool visible = true;
    bool enabled = true;
    Page page = {};
};

struct Picture {
    const char* name = "";
    Rect at = {};
    fw::PicturePtr backdrop = {}; // null: none
    bool visible = true;
    Page page = {};
};

// The drawn buttons of the main window's bottom bar.
struct PlasticButton {
    const char* name = "";
    Rect at = {};
    fw::String caption = {};
    const char* font = "SmallSystem";
    int size = 11;
    fw::Color color = {0, 0, 0};
    bool visible = true;
    Page page = {};
};

struct Popup {
    const char* name = "";
    Rect at = {};
    std::vector<fw::String> rows = {}; // the first is chosen once they are in
    double size = 0; // 0: the menu keeps its own font
    bool visible = true;
    Page page = {};
};

struct CheckBox {
    const char* name = "";
    Rect at = {};
    fw::String caption = {};
    bool value = false;
    bool visible = true;
    Page page = {};
};

// A panel of pages; with .page it is itself on a page of another panel.
struct Panel {
    const char* name = "";
    Rect at = {};
    int pages = 1;
    Page page = {};
};

// Any other control: placed, shown or not, on a page or not.
struct Plain {
    const char* name = "";
    Rect at = {};
    bool visible = true;
    bool enabled = true;
    Page page = {};
};

fw::StaticText* label(std::unique_ptr<fw::StaticText>& slot, fw::Window* w, const Label& d);
fw::PushButton* button(std::unique_ptr<fw::PushButton>& slot, fw::Window* w, const Button& d);
fw::EditField* field(std::unique_ptr<fw::EditField>& slot, fw::Window* w, const Field& d);
fw::Canvas* picture(std::unique_ptr<fw::Canvas>& slot, fw::Window* w, const Picture& d);
PlasticButtonClass* plasticButton(std::unique_ptr<PlasticButtonClass>& slot, fw::Window* w, const PlasticButton& d);
fw::PopupMenu* popup(std::unique_ptr<fw::PopupMenu>& slot, fw::Window* w, const Popup& d);
fw::CheckBox* checkBox(std::unique_ptr<fw::CheckBox>& slot, fw::Window* w, const CheckBox& d);
fw::PagePanel* panel(std::unique_ptr<fw::PagePanel>& slot, fw::Window* w, const Panel& d);

// Places a control already made (and names it).
void place(fw::Control& c, const Rect& at, const Page& page = {});
void place(fw::Control& c, const char* name, const Rect& at, const Page& page = {});

// Separators, progress bars and wheels, sliders, placards, plain canvases.
template <class T> T* control(std::unique_ptr<T>& slot, fw::Window* w, const Plain& d)
{
    slot = std::make_unique<T>(w);
    place(*slot, d.name, d.at, d.page);
    if (!d.visible)
        slot->setVisible(false);
    if (!d.enabled)
        slot->setEnabled(false);
    return slot.get();
}

} // namespace design
