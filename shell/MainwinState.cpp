/*
 * Holds the hook through which lower windows reach the main window, the language and
 * downloads-folder helpers, and where the Freeware.xml catalogue is read and written. The main
 * window's layer registers an accessor with setAccessor; until it does, both lookups return null.
 * catalogueTarget prefers the bundled copy and falls back to the per-user copy, and every
 * catalogue download takes the shared limits.
 */
#include "shell/MainwinState.h"

#include "framework/Application.h"
#include "framework/HTTPSocket.h"

namespace {
MainwinState::Accessor g_accessor = nullptr;
}

void MainwinState::setAccessor(Accessor accessor) { g_accessor = accessor; }

// Passes false so the accessor may build the main window; liveMainwinState passes true to get it
// only when it is open.
MainwinState* mainwinState() { return g_accessor ? g_accessor(false) : nullptr; }

MainwinState* liveMainwinState() { return g_accessor ? g_accessor(true) : nullptr; }

bool isEnglish(const fw::String& language) { return fw::textEquals(language, "English"); }

// For example, a chosen "/Volumes/Data" gives "/Volumes/Data/Downloads Lunavelt".
fw::String downloadsFolderPath(const fw::String& chosenPath) { return chosenPath + "/Downloads Lunavelt"; }

fw::FolderItem MainwinState::bundledCatalogueFile()
{
    fw::Application* app = fw::Application::instance();
    if (!app)
        return fw::FolderItem();
    // Goes two levels up from the executable, e.g. from .../Contents/MacOS/Lunavelt to
    // .../Contents, then into Resources/Base/Freeware.xml.
    return app->ExecutableFile().Parent().Parent().Child("Resources").Child("Base").Child("Freeware.xml");
}

fw::FolderItem MainwinState::userCatalogueFile()
{
    return fw::SpecialFolder::ApplicationData().Child("Lunavelt").Child("Freeware.xml");
}

// Over the bundled catalogue where this user may write there.
fw::FolderItem MainwinState::catalogueTarget()
{
    const fw::FolderItem bundled = bundledCatalogueFile();
    if (bundled.IsValid() && bundled.Parent().IsWriteable())
        return bundled;
    const fw::FolderItem user = userCatalogueFile();
    // Creates the per-user Lunavelt folder when it is absent, so an update has somewhere to write.
    if (user.IsValid() && !user.Parent().Exists())
        user.Parent().CreateAsFolder();
    return user;
}

MainwinState::CatalogueDownloadLimits& MainwinState::catalogueDownloadLimits()
{
    // A single function-local instance, so changes made by tests hold for every later call.
    static CatalogueDownloadLimits limits;
    return limits;
}

void MainwinState::limitCatalogueDownload(fw::HTTPSocket& socket)
{
    const CatalogueDownloadLimits& limits = catalogueDownloadLimits();
    socket.SetMaxBytes(limits.maxBytes);
    socket.SetDeadline(limits.deadlineSeconds);
    socket.SetMinimumRate(limits.rateBytes, limits.rateSeconds);
}
