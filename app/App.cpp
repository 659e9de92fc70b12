/*
 * Holds the application object's menu actions and the start-up chain that runs before the event
 * loop. _Startup fills the shared file-type list and creates the App. It asks for the splash
 * picture and the main window to be prepared ahead, registers one handler per menu action, and
 * makes the main window the menu host. App() reads back the framework's current instance, so
 * handlers can be registered only after _NewAppInstance. Each action shows one window and returns
 * false.
 */
#include "app/App.h"

#include "catalogue/Mainwin.h"
#include "components/AnimationCore.h"
#include "downloads/CheckForUpdateStartup.h"
#include "setup/Prefs.h"
#include "setup/assistant.h"
#include "shell/AboutWindows.h"
#include "shell/MenuBars.h"
#include "shell/Pictures.h"

#include "carbon/CarbonCore.h"
#include "framework/System.h"

namespace {
std::vector<FileType>& fileTypes()
{
    // Built on first call, so FileTypes() and _InitFileTypes always share this one vector,
    // whatever order static objects are initialised in.
    static std::vector<FileType> types;
    return types;
}
} // namespace

// The cast holds only once _NewAppInstance has created the App that the framework reports as its
// instance.
class App* App() { return static_cast<class App*>(fw::Application::instance()); }

const std::vector<FileType>& FileTypes() { return fileTypes(); }

void App::Event_Open()
{
    About1()->Show();
    CheckForUpdateStartup()->Show();
    // Shown and then hidden at once, so the update window exists without staying on screen.
    CheckForUpdateStartup()->setVisible(false);
    AnimationCore::Start(32);
}

bool App::_FichierAproposdeTallowmarchLunavelt_Action()
{
    About2()->Show();
    return false;
}

bool App::_FichierReinstallerlabase_Action()
{
    assistant()->Show();
    return false;
}

bool App::_AiderChargerlaide_Action()
{
    aidelunavelt()->Show();
    return false;
}

bool App::_FichierPréférences_Action()
{
    Prefs()->Show();
    return false;
}

void _InitFileTypes()
{
    // Cleared first, so a second call replaces the two entries instead of appending two more;
    // every entry's extension list stays empty.
    fileTypes().clear();
    for (const FileType& t : {FileType{"text", "", "TEXT", "R*ch"}, FileType{"special/any", "", "????", "????"}}) {
        FileType entry;
        entry.Name = t.Name;
        entry.Extensions = "";
        entry.MacType = t.MacType;
        entry.MacCreator = t.MacCreator;
        fileTypes().push_back(entry);
    }
}

void _NewAppInstance()
{
    auto* app = new class App();
    app->setMenuBar(MenuBar1());
}

void _ApplicationAddMenuHandlers()
{
    // Each lambda captures this one pointer and forwards to the matching action.
    class App* app = App();
    app->AddMenuHandler("FichierAproposdeTallowmarchLunavelt",
                        [app] { return app->_FichierAproposdeTallowmarchLunavelt_Action(); });
    app->AddMenuHandler("FichierReinstallerlabase", [app] { return app->_FichierReinstallerlabase_Action(); });
    app->AddMenuHandler("AiderChargerlaide", [app] { return app->_AiderChargerlaide_Action(); });
    app->AddMenuHandler("FichierPréférences", [app] { return app->_FichierPréférences_Action(); });
}

void _MakeDefaultView()
{
    // the framework keeps the default window alive
    fw::Application::instance()->setMenuHost(Mainwin());
}

void connectProgramLayers()
{
    carbon::registerFunctions();
    Mainwin::makeReachable();
}

void applySavedLanguage()
{
    // An empty saved language leaves the toolkit's own language in place.
    const fw::String language = Mainwin::savedLanguage();
    // the main window speaks French for any language but English
    if (!language.empty())
        fw::setToolkitLanguage(isEnglish(language) ? "en" : "fr");
}

void _Startup()
{
    _InitFileTypes();
    _NewAppInstance();
    // the splash shows first: its picture decodes while the main window is built, and the
    // main window's catalogue and pictures are read meanwhile
    pictures::decodeAhead({lunaveltabout});
    Mainwin::prepareAhead();
    _ApplicationAddMenuHandlers();
    _MakeDefaultView();
}
