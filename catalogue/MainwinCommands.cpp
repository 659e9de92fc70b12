// The main window's commands: each handler opens a window, calls a method or opens an address.

#include "catalogue/Mainwin.h"

#include "catalogue/ShowScreen.h"
#include "catalogue/printwind.h"
#include "downloads/CheckForUpdate.h"
#include "downloads/Download.h"
#include "framework/System.h"
#include "mail/Signalermiseajour.h"
#include "mail/envoisficheemail.h"
#include "mail/sendDemoWindow.h"
#include "mail/signalerprobleme.h"
#include "setup/DownloadsFolderChoice.h"
#include "shell/ServerSettings.h"

using String = fw::String;

// Connects the window's commands to its member handlers: the toolbar, the six record buttons
// (download, site, screenshot, in both languages) and two click zones get lambdas that capture
// this, and the menu items are registered by name through AddMenuHandlers. Several commands share
// one path: the toolbar and the menus both reach CheckForUpdate, printTechnicalSheet and
// PushToolbarBurn, and the second set of record buttons repeats the first. Each menu handler shown
// here acts, then returns false.
void Mainwin::bindCommandHandlers()
{
    Toolbar11->Action = [this](fw::ToolItem* item) { Toolbar11_Action(item); };
    ShowWebsiteBTN1->Action = [this] { ShowWebsiteBTN1_Action(); };
    ShowCaptureBTN1->Action = [this] { ShowCaptureBTN1_Action(); };
    DownloadBTN1->Action = [this] { DownloadBTN1_Action(); };
    ShowWebsiteBTN2->Action = [this] { ShowWebsiteBTN2_Action(); };
    ShowCaptureBTN2->Action = [this] { ShowCaptureBTN2_Action(); };
    DownloadBTN2->Action = [this] { DownloadBTN2_Action(); };
    Canvas11->MouseDown = [this](int x, int y) { return Canvas11_MouseDown(x, y); };
    Canvas18->MouseDown = [this](int x, int y) { return Canvas18_MouseDown(x, y); };
    AddMenuHandlers();
}

void Mainwin::AddMenuHandlers()
{
    // Each menu item is registered by its name, and its handler is the same name with a leading
    // underscore and an _Action suffix.
    AddMenuHandler("FichierImprimer", [this] { return _FichierImprimer_Action(); });
    AddMenuHandler("PartagerEnvoyerlaficheparemail", [this] { return _PartagerEnvoyerlaficheparemail_Action(); });
    AddMenuHandler("FenêtreFermer", [this] { return _FenêtreFermer_Action(); });
    AddMenuHandler("RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt",
                   [this] { return _RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt_Action(); });
    AddMenuHandler("RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées",
                   [this] { return _RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées_Action(); });
    AddMenuHandler("SignalerUneprobleme", [this] { return _SignalerUneprobleme_Action(); });
    AddMenuHandler("SignalerUnemiseajour", [this] { return _SignalerUnemiseajour_Action(); });
    AddMenuHandler("PartagerGraverlesgratuicielstéléchargés",
                   [this] { return _PartagerGraverlesgratuicielstéléchargés_Action(); });
}

void Mainwin::Toolbar11_Action(fw::ToolItem* item)
{
    // A null item gives an empty name, which matches no branch below, so the click does nothing;
    // any other item name falls through the chain the same way.
    const String name = item ? item->Name : String();
    if (fw::textEquals(name, "ToolItem1")) {
        sendDemoWindow()->Show();
    } else if (fw::textEquals(name, "ToolItem2")) {
        CheckForUpdate()->Show();
    } else if (fw::textEquals(name, "ToolItem3")) {
        // The favourites item adds the row selected in ListBox1; addFavourite itself ignores the
        // click when no row is selected.
        addFavourite();
    } else if (fw::textEquals(name, "ToolItem6")) {
        PushToolbarBurn();
    } else if (fw::textEquals(name, "ToolItem7")) {
        printTechnicalSheet();
    }
}

// The browser takes only web addresses; anything else from the catalogue is refused there.
void Mainwin::ShowWebsiteBTN1_Action() { fw::ShowURL(WebLinkText); }
// The English and French buttons show the same address, taken from WebLinkText of the record on
// display.
void Mainwin::ShowWebsiteBTN2_Action() { fw::ShowURL(WebLinkText); }

void Mainwin::ShowCaptureBTN1_Action() { showScreenshot(ScreenText); }
void Mainwin::ShowCaptureBTN2_Action() { showScreenshot(ScreenText); }

// The download window starts the download of the displayed record when it is created.
// Without a downloads folder the download would land at the root of the disk: the user chooses one first.
void Mainwin::DownloadBTN1_Action()
{
    if (downloadsfolder::ensureChosen(*this))
        ::Download()->Show();
}

// This delegates, so the downloads-folder check runs in one place for both languages.
void Mainwin::DownloadBTN2_Action() { DownloadBTN1_Action(); }

bool Mainwin::Canvas11_MouseDown(int32_t, int32_t)
{
    fw::ShowURL(ServerSettings::partnerSite());
    return false;
}

bool Mainwin::Canvas18_MouseDown(int32_t, int32_t)
{
    fw::ShowURL(ServerSettings::outsideSite());
    return false;
}

bool Mainwin::_FichierImprimer_Action()
{
    printTechnicalSheet();
    return false;
}

bool Mainwin::_PartagerEnvoyerlaficheparemail_Action()
{
    envoisficheemail()->Show();
    return false;
}

bool Mainwin::_SignalerUneprobleme_Action()
{
    signalerprobleme()->Show();
    return false;
}

bool Mainwin::_SignalerUnemiseajour_Action()
{
    Signalermiseajour()->Show();
    return false;
}

bool Mainwin::_FenêtreFermer_Action()
{
    Close();
    return false;
}

bool Mainwin::_RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt_Action()
{
    // This opens the same window as the toolbar's ToolItem2.
    CheckForUpdate()->Show();
    return false;
}

bool Mainwin::_PartagerGraverlesgratuicielstéléchargés_Action()
{
    // This takes the toolbar's burn path, so it also asks for a downloads folder first and
    // explains an empty or missing folder.
    PushToolbarBurn();
    return false;
}
