// The interface language of the window and the menu bar.

#include "catalogue/Mainwin.h"
#include "catalogue/MainwinShared.h"
#include "framework/System.h"

#include "framework/Application.h"
#include "kit/Transition.h"
#include "shell/MenuBars.h"
#include "shell/Pictures.h"

using namespace mainwin;
using String = fw::String;

namespace {

// The window-server transition of the whole window. The caller has already changed the
// window; the animation turns from the picture on the screen to the redrawn window.
void Transition(fw::Window* w, int type, int option)
{
    const kit::CGSTransitionPtr transition = kit::NewWindowTransition(w, type, option);
    w->Refresh();
    if (transition) {
        w->Refresh();
        transition->Invoke(1.0f);
        transition->Wait(0.0);
        transition->Release();
    }
}

} // namespace

void Mainwin::checklangage_TextChange()
{
    Timer3->setMode(1);
    const bool english = isEnglish(checklangage->Text());
    if (english)
        EnglishMultilingue();
    else
        FrenchMultilingue();
    // a language chosen after the window opened (the welcome assistant) reaches the welcome
    // picture, until a record replaces it
    const fw::PicturePtr shown = Backdrop();
    if (shown && (shown == fondbienvenueEN() || shown == fondbienvenueFR()))
        setBackdrop(english ? fondbienvenueEN() : fondbienvenueFR());
}

void Mainwin::Timer2_Action()
{
    if (isEnglish(checklangage->Text()))
        EnglishMultilingue();
    else
        FrenchMultilingue();
}

void Mainwin::EnglishMultilingue()
{
    fw::setToolkitLanguage("en");
    StaticText7->setText("Compatibility :");
    StaticText9->setText("Platform : ");
    StaticText10->setText("File size :");
    StaticText1->setText("Categorie :");
    StaticText8->setText("Languages :");
    RemarqueText11->setText("Description :");
    RemarqueText1->setText("Notice(s) :");
    Toolbar11->ToolItem3->setCaption("Add to favorites");
    Toolbar11->ToolItem1->setCaption("Submit freeware");
    Toolbar11->ToolItem7->setCaption("Print");
    Toolbar11->ToolItem6->setCaption("Burn freewares");
    Toolbar11->ToolItem2->setCaption("Check for updates");
    PagePanel2->setValue(1);
    // the pop-up menu now shown names the category the list holds
    showCategoryInMenus();
    SearchFieldToolbarItem1->setCaption("Search freeware");
    StaticText14->setText("Update of the base :");
    StaticText17->setText("Freewares");
    StaticText18->setText("My favorites");
    if (fw::Application* app = fw::Application::instance())
        app->setMenuBar(MenuBarEN());
    setTitle("Tallowmarch Lunavelt - The freeware for all !");
    PushButton1->setCaption("Remove from list");
}

void Mainwin::FrenchMultilingue()
{
    fw::setToolkitLanguage("fr");
    StaticText7->setText("Compatibilité :");
    StaticText9->setText("Architecture :");
    StaticText10->setText("Poids du fichier :");
    StaticText1->setText("Catégorie :");
    StaticText8->setText("Langues :");
    RemarqueText11->setText("Description :");
    RemarqueText1->setText("Remarque(s) :");
    Toolbar11->ToolItem3->setCaption("Ajouter aux Favoris");
    Toolbar11->ToolItem1->setCaption("Soumettre Freeware");
    Toolbar11->ToolItem7->setCaption("Imprimer");
    Toolbar11->ToolItem6->setCaption("Graver les programmes");
    Toolbar11->ToolItem2->setCaption("Mises à jour");
    PagePanel2->setValue(0);
    // the pop-up menu now shown names the category the list holds
    showCategoryInMenus();
    SearchFieldToolbarItem1->setCaption("Rechercher un freeware");
    StaticText14->setText("Mise à jour de la base :");
    StaticText17->setText("Gratuiciels");
    StaticText18->setText("Mes favoris");
    if (fw::Application* app = fw::Application::instance())
        app->setMenuBar(MenuBar1());
    setTitle("Tallowmarch Lunavelt - Le gratuiciel pour tous !");
    PushButton1->setCaption("Supprimer de la liste");
}

void Mainwin::TransitionEN() { Transition(this, kit::CGSFlip, kit::CGSRight); }

void Mainwin::TransitionFR() { Transition(this, kit::CGSFlip, kit::CGSLeft); }
