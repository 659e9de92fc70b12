/*
 * Builds the main, help and preferences toolbars from one row per button. makeButton turns each
 * row into a ToolButton and appends it in the order the constructor lists it.
 */
#include "shell/Toolbars.h"

#include "shell/Pictures.h"

namespace {

struct ButtonDesign {
    const char* name;
    int style;
    bool enabled;
    bool pushed;
    const char* caption;
    // An accessor from Pictures.h, or nullptr for a button without an icon.
    fw::PicturePtr (*icon)();
};

// The steps of creating one button, in table order.
fw::ToolButton* makeButton(fw::Toolbar& bar, const ButtonDesign& d)
{
    auto* b = new fw::ToolButton();
    b->Name = d.name;
    b->Style = d.style;
    b->setEnabled(d.enabled);
    // Only a true value is applied; otherwise the button keeps its initial state.
    if (d.pushed)
        b->setPushed(true);
    b->setCaption(d.caption);
    b->setHelpTag("");
    // Calling the accessor here loads the picture when the first toolbar is built; later toolbars
    // get the same cached object.
    if (d.icon)
        b->setIcon(d.icon());
    // Append order is the bar's order, so Toolbar1 shows ToolItem3 first, not ToolItem1.
    bar.Append(b);
    return b;
}

} // namespace

Toolbar1::Toolbar1(fw::Window* owner)
    : fw::Toolbar(owner)
{
    ToolItem3 = makeButton(*this, {"ToolItem3", 0, false, false, "Ajouter aux Favoris", AddFav});
    ToolItem1 = makeButton(*this, {"ToolItem1", 0, true, false, "Soumettre Freeware", addFreeware});
    ToolItem4 = makeButton(*this, {"ToolItem4", 1, true, false, "Untitled", nullptr});
    ToolItem7 = makeButton(*this, {"ToolItem7", 0, true, false, "Imprimer", ToolbarPrintMask});
    ToolItem6 = makeButton(*this, {"ToolItem6", 0, true, false, "Graver les programmes", BurnMask});
    ToolItem8 = makeButton(*this, {"ToolItem8", 1, true, false, "Untitled", nullptr});
    ToolItem2 = makeButton(*this, {"ToolItem2", 0, true, false, "Mises à jour", UpdateLunaveltMask});
    ToolItem5 = makeButton(*this, {"ToolItem5", 6, true, false, "Untitled", nullptr});
    ToolItem9 = makeButton(*this, {"ToolItem9", 6, true, false, "Untitled", nullptr});
}

ToolbarHelp::ToolbarHelp(fw::Window* owner)
    : fw::Toolbar(owner)
{
    ToolItem1 = makeButton(*this, {"ToolItem1", 0, true, false, "Précédent", Back});
    ToolItem2 = makeButton(*this, {"ToolItem2", 0, true, false, "Suivant", Toolbarsuivantnav});
}

ToolbarPREF::ToolbarPREF(fw::Window* owner)
    : fw::Toolbar(owner)
{
    // The first page's button starts pushed; the second does not.
    ToolItem1 = makeButton(*this, {"ToolItem1", 2, true, true, "Générale", GeneralMask});
    ToolItem2 = makeButton(*this, {"ToolItem2", 2, true, false, "Langues", LocaliseMask});
}
