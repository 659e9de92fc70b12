/*
 * Builds the labels and buttons of the assistants' pages. Each control comes from make, which puts
 * the new control in the caller's slot and, when a panel is given, on its page. It then gets its
 * bounds from the Place and its look and text from the remaining arguments.
 */
#include "setup/PageControls.h"

namespace pagecontrols {

fw::StaticText* label(std::unique_ptr<fw::StaticText>& slot, fw::Window* w, const char* name, fw::PagePanel* panel,
                      int page, Place p, double size, bool bold, bool multiline, const char* text)
{
    fw::StaticText* t = make(slot, w, name, panel, page);
    t->setBounds(p.left, p.top, p.width, p.height);
    t->Multiline = multiline;
    t->style.TextSize = size;
    t->style.Bold = bold;
    // Called once, after both TextSize and Bold are set.
    t->applyStyle();
    t->setText(text);
    return t;
}

fw::PushButton* button(std::unique_ptr<fw::PushButton>& slot, fw::Window* w, const char* name, fw::PagePanel* panel,
                       int page, Place p, const char* caption, bool enabled)
{
    fw::PushButton* b = make(slot, w, name, panel, page);
    b->setBounds(p.left, p.top, p.width, p.height);
    b->setCaption(caption);
    b->setEnabled(enabled);
    return b;
}

} // namespace pagecontrols
