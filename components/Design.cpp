/*
 * Builds a form's controls from descriptor structs. Each helper creates the control into a slot
 * the caller owns, names and positions it through place, and applies the descriptor's styling.
 * Visibility and enabling are only ever turned off, through show. Each helper returns a raw
 * pointer to the new control, which stays valid while the slot holds it.
 */
#include "components/Design.h"

#include "components/PlasticButtonClass.h"

#include <utility>

namespace design {

namespace {

template <class T, class... Args> T* made(std::unique_ptr<T>& slot, Args&&... args)
{
    // Assigning the slot destroys any control it held before.
    slot = std::make_unique<T>(std::forward<Args>(args)...);
    return slot.get();
}

void show(fw::Control& c, bool visible, bool enabled)
{
    // Only switches things off; a true flag leaves the control's own default.
    if (!visible)
        c.setVisible(false);
    if (!enabled)
        c.setEnabled(false);
}

} // namespace

void place(fw::Control& c, const Rect& at, const Page& page)
{
    c.setBounds(at.left, at.top, at.width, at.height);
    // A null panel leaves the control on the window rather than on a page.
    if (page.panel)
        c.setPage(page.panel, page.index);
}

void place(fw::Control& c, const char* name, const Rect& at, const Page& page)
{
    c.Name = name;
    place(c, at, page);
}

fw::StaticText* label(std::unique_ptr<fw::StaticText>& slot, fw::Window* w, const Label& d)
{
    fw::StaticText* t = made(slot, w);
    place(*t, d.name, d.at, d.page);
    if (d.font)
        t->style.TextFont = d.font;
    // The size is written even when it is 0, whereas button and popup skip a size of 0.
    t->style.TextSize = d.size;
    t->style.Bold = d.bold;
    t->style.TextAlign = d.align;
    if (d.color)
        t->style.TextColor = *d.color;
    t->Multiline = d.multiline;
    t->applyStyle();
    t->setText(d.text);
    show(*t, d.visible, true);
    return t;
}

fw::PushButton* button(std::unique_ptr<fw::PushButton>& slot, fw::Window* w, const Button& d)
{
    fw::PushButton* b = made(slot, w);
    place(*b, d.name, d.at, d.page);
    if (d.size != 0) {
        b->style.TextSize = d.size;
        b->applyStyle();
    }
    b->setCaption(d.caption);
    if (d.isDefault)
        b->setDefault(true);
    show(*b, d.visible, d.enabled);
    return b;
}

fw::EditField* field(std::unique_ptr<fw::EditField>& slot, fw::Window* w, const Field& d)
{
    fw::EditField* f = made(slot, w, d.multiline);
    place(*f, d.name, d.at, d.page);
    // The style is touched only when a font, size or colour is given; in that case the size is
    // written even if it is 0.
    if (d.font || d.size != 0 || d.color) {
        if (d.font)
            f->style.TextFont = d.font;
        f->style.TextSize = d.size;
        if (d.color)
            f->style.TextColor = *d.color;
        f->applyStyle();
    }
    if (d.password)
        f->setPassword(true);
    if (d.text)
        f->setText(*d.text);
    if (d.readOnly)
        f->setReadOnly(true);
    show(*f, d.visible, d.enabled);
    return f;
}

fw::Canvas* picture(std::unique_ptr<fw::Canvas>& slot, fw::Window* w, const Picture& d)
{
    fw::Canvas* c = made(slot, w);
    // The backdrop is set before the bounds and page.
    if (d.backdrop)
        c->setBackdrop(d.backdrop);
    place(*c, d.name, d.at, d.page);
    show(*c, d.visible, true);
    return c;
}

PlasticButtonClass* plasticButton(std::unique_ptr<PlasticButtonClass>& slot, fw::Window* w, const PlasticButton& d)
{
    PlasticButtonClass* b = made(slot, w);
    place(*b, d.name, d.at, d.page);
    // Caption and font fields are assigned after placing, and no applyStyle call is made here.
    show(*b, d.visible, true);
    b->Caption = d.caption;
    b->TextFont = d.font;
    b->TextSize = d.size;
    b->TextColor = d.color;
    return b;
}

fw::PopupMenu* popup(std::unique_ptr<fw::PopupMenu>& slot, fw::Window* w, const Popup& d)
{
    fw::PopupMenu* m = made(slot, w);
    place(*m, d.name, d.at, d.page);
    for (const fw::String& row : d.rows)
        m->AddRow(row);
    // The first row is selected whenever rows exist; an empty list leaves the selection untouched.
    if (!d.rows.empty())
        m->setListIndex(0);
    if (d.size != 0) {
        m->style.TextSize = d.size;
        m->applyStyle();
    }
    show(*m, d.visible, true);
    return m;
}

fw::CheckBox* checkBox(std::unique_ptr<fw::CheckBox>& slot, fw::Window* w, const CheckBox& d)
{
    fw::CheckBox* b = made(slot, w);
    place(*b, d.name, d.at, d.page);
    if (!d.caption.empty())
        b->setCaption(d.caption);
    // Only a true value is written; false keeps the box's default.
    if (d.value)
        b->setValue(true);
    show(*b, d.visible, true);
    return b;
}

fw::PagePanel* panel(std::unique_ptr<fw::PagePanel>& slot, fw::Window* w, const Panel& d)
{
    // The page count goes to the constructor. Panels get no show call, so they keep their default
    // visibility and enabling.
    fw::PagePanel* p = made(slot, w, d.pages);
    place(*p, d.name, d.at, d.page);
    return p;
}

} // namespace design
