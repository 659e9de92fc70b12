/*
 * Builds the French and English menu bars from one set of row tables, where each row gives an
 * item's parent, holder, name, kind, both texts and shortcut. build walks a table in order,
 * creates the framework item class that matches the row's kind, sets the text for the chosen
 * language, and appends the item to the bar, to a top menu, or to a submenu holder found by Name.
 * Each bar is created on its first request and kept for the life of the program.
 */
#include "shell/MenuBars.h"

#include "components/WindowMenu.h"

#include <functional>

namespace {

// create turns Apple, Prefs and Quit into the framework's special items, Window into the window
// list menu, WindowAction into a window action item, and Item into a plain item.
enum class Kind { Item, Apple, Prefs, Quit, Window, WindowAction };

struct Row {
    const char* parent; // top menu Name, or "" for a top menu
    const char* holder; // submenu holder Name, or ""
    const char* name;
    Kind kind;
    const char* french;
    const char* english;
    // Only nullptr skips the assignment; any other value, even an empty one, is assigned.
    const char* shortcut; // nullptr: the step is skipped (holders, separators)
};

// Every item of both bars, in the order it is appended.
const Row kFileRows[] = {
    {"", "", "FileMenu", Kind::Item, "Fichier", "File", ""},
    {"FileMenu", "", "FichierImprimer", Kind::Item, "Imprimer la fiche", "Print", "Cmd+P"},
    {"FileMenu", "", "FileQuit", Kind::Quit, "Quitter", "Quit", "Cmd+Q"},
    {"FileMenu", "", "FichierAproposdeTallowmarchLunavelt", Kind::Apple, "A propos de Tallowmarch Lunavelt",
     "About Tallowmarch Lunavelt", ""},
    {"FileMenu", "", "FichierRechercherlesmisesàjours", Kind::Apple, "Vérifier les mises à jour", "Check for updates",
     nullptr},
    {"FileMenu", "FichierRechercherlesmisesàjours", "RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt",
     Kind::Item, "Rechercher une mise à jour pour Lunavelt", "Check for a Lunavelt update", ""},
    {"FileMenu", "FichierRechercherlesmisesàjours", "RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées",
     Kind::Item, "Rechercher une mise à jour pour la base de données", "Check for a data base update", ""},
    {"FileMenu", "", "UntitledItem1", Kind::Apple, "-", "-", nullptr},
    {"FileMenu", "", "FichierSignaler", Kind::Item, "Signaler", "Announce", nullptr},
    {"FileMenu", "FichierSignaler", "SignalerUnemiseajour", Kind::Item, "Une mise à jour pour cette fiche",
     "An update for this freeware", "Cmd+J"},
    {"FileMenu", "FichierSignaler", "SignalerUneprobleme", Kind::Item, "Un problème", "A problem", "Cmd+K"},
    {"FileMenu", "", "UntitledSeparator", Kind::Item, "-", "-", nullptr},
    {"FileMenu", "", "FichierReinstallerlabase", Kind::Item, "Réinstaller la base de données", "Reinstall data base",
     ""},
    {"FileMenu", "", "FichierPréférences", Kind::Prefs, "Préférences...", "Preferences...", ""},
};

// These names are the ones the help window registers handlers under to pass edit commands to its
// viewer.
const Row kEditRows[] = {
    {"", "", "EditMenu", Kind::Item, "Edition", "Edit", ""},
    {"EditMenu", "", "EditUndo", Kind::Item, "Annuler", "Cancel", "Cmd+Z"},
    {"EditMenu", "", "UntitledMenu1", Kind::Item, "-", "-", nullptr},
    {"EditMenu", "", "EditCut", Kind::Item, "Couper", "Cut", "Cmd+X"},
    {"EditMenu", "", "EditCopy", Kind::Item, "Copier", "Copy", "Cmd+C"},
    {"EditMenu", "", "EditPaste", Kind::Item, "Coller", "Paste", "Cmd+V"},
    {"EditMenu", "", "EditClear", Kind::Item, "Effacer", "Clear", ""},
    {"EditMenu", "", "UntitledMenu0", Kind::Item, "-", "-", nullptr},
    {"EditMenu", "", "EditSelectAll", Kind::Item, "Tout sélectionner", "Select All", "Cmd+A"},
};

const Row kShareRows[] = {
    {"", "", "PartagerMenu", Kind::Item, "Partager", "Share", ""},
    {"PartagerMenu", "", "PartagerGraverlesgratuicielstéléchargés", Kind::Item, "Graver les gratuiciels téléchargés",
     "Burn downloaded freewares", "Cmd+B"},
    {"PartagerMenu", "", "PartagerEnvoyerlaficheparemail", Kind::Item, "Envoyer la fiche par email",
     "Send informations by e-mail", "Cmd+E"},
};

// FenêtreFermer is the name the About box registers its close handler under.
const Row kWindowRows[] = {
    {"", "", "FenêtreMenu", Kind::Window, "Fenêtre", "Window", ""},
    {"FenêtreMenu", "", "FenêtreFermer", Kind::WindowAction, "Fermer", "Close", "Cmd+W"},
};

const Row kHelpRows[] = {
    {"", "", "AideMenu", Kind::Item, "Aide", "Help", ""},
    {"AideMenu", "", "AiderChargerlaide", Kind::Item, "Charger l'aide", "To charge the assistance (French)", ""},
};

fw::MenuItem* create(Kind kind)
{
    switch (kind) {
    case Kind::Apple:
        return new fw::AppleMenuItem();
    case Kind::Prefs:
        return new fw::PrefsMenuItem();
    case Kind::Quit:
        return new fw::QuitMenuItem();
    case Kind::Window:
        return new WindowMenu();
    case Kind::WindowAction:
        return new MacWindowActionMenuItem();
    // Kind::Item lands here.
    default:
        return new fw::MenuItem();
    }
}

// The six steps of building one item; parents are looked up by Name each time.
template <std::size_t N> void build(fw::MenuBar& bar, const Row (&rows)[N], bool english)
{
    for (const Row& row : rows) {
        fw::MenuItem* item = create(row.kind);
        item->Name = row.name;
        item->AutoEnable = true;
        item->Text = english ? row.english : row.french;
        if (row.shortcut)
            item->KeyboardShortcut = row.shortcut;
        fw::MenuItem* parent = &bar;
        // An empty parent puts the item straight on the bar as a top menu.
        if (*row.parent) {
            parent = bar.Child(row.parent);
            if (*row.holder)
                parent = parent->Child(row.holder);
        }
        parent->Append(item);
    }
}

} // namespace

// Each call appends one top menu, so the bar reads File, Edit, Share, Window, Help in this order.
MenuBar1::MenuBar1()
{
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
}

void MenuBar1::Untitled0() { build(*this, kFileRows, false); }
void MenuBar1::Untitled1() { build(*this, kEditRows, false); }
void MenuBar1::Untitled2() { build(*this, kShareRows, false); }
void MenuBar1::Untitled3() { build(*this, kWindowRows, false); }
void MenuBar1::Untitled4() { build(*this, kHelpRows, false); }

// The same rows and order as the French bar, with the English texts.
MenuBarEN::MenuBarEN()
{
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
}

void MenuBarEN::Untitled0() { build(*this, kFileRows, true); }
void MenuBarEN::Untitled1() { build(*this, kEditRows, true); }
void MenuBarEN::Untitled2() { build(*this, kShareRows, true); }
void MenuBarEN::Untitled3() { build(*this, kWindowRows, true); }
void MenuBarEN::Untitled4() { build(*this, kHelpRows, true); }

class MenuBar1* MenuBar1()
{
    // The pointer is created on the first call and never deleted, so every call returns the same
    // bar.
    static class MenuBar1* bar = new class MenuBar1();
    return bar;
}

class MenuBarEN* MenuBarEN()
{
    static class MenuBarEN* bar = new class MenuBarEN();
    return bar;
}
