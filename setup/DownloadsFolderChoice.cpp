/*
 * Lets the user pick the downloads folder and stores its path in the main window's settings.
 * ensureChosen asks only while the stored path is empty. It goes through choose, which returns an
 * invalid item for a cancelled pick, a closed window or a path that keepable refuses. Otherwise it
 * stores the path and calls create.
 */
#include "setup/DownloadsFolderChoice.h"

#include "framework/Lifetimes.h"
#include "framework/SelectFolderDialog.h"
#include "framework/System.h"
#include "framework/Window.h"
#include "kit/Kit.h"
#include "shell/MainwinState.h"

namespace downloadsfolder {

namespace {
const char* const kTooLongFR = "Le chemin de ce dossier est trop long pour être enregistré (plus de 255 octets). "
                               "Veuillez choisir un autre dossier.";
const char* const kTooLongEN = "The path of this folder is too long to be kept (more than 255 bytes). "
                               "Please choose another folder.";
} // namespace

fw::FolderItem choose(fw::Window& within, bool english)
{
    // Taken before the modal chooser, so that guard.open() can tell afterwards whether the window
    // still exists.
    const fw::WindowGuard guard(&within);
    fw::SelectFolderDialog dialog;
    const fw::FolderItem f = dialog.ShowModalWithin(&within);
    // the window may have closed while the chooser was up
    if (!f.IsValid() || !guard.open())
        return fw::FolderItem();
    if (!keepable(kit::UnixpathMBS(f), english))
        return fw::FolderItem();
    return f;
}

bool keepable(const fw::String& path, bool english)
{
    // A path of exactly 255 bytes is still kept; one of 256 bytes brings the message and is
    // refused.
    if (path.size() <= kMaxPathBytes)
        return true;
    fw::MsgBox(english ? kTooLongEN : kTooLongFR);
    return false;
}

void create(const fw::String& chosenPath)
{
    // a folder already there, or one that cannot be made, is no fault here: the download says so
    (void)fw::FolderItem(downloadsFolderPath(chosenPath)).CreateAsFolder();
}

bool ensureChosen(fw::Window& within)
{
    MainwinState* main = mainwinState();
    if (!main->CheminDownload->Text().empty())
        return true;
    const fw::FolderItem f = choose(within, isEnglish(main->checklangage->Text()));
    if (!f.IsValid())
        return false;
    // Read again after the modal chooser instead of reusing the pointer taken before it.
    main = mainwinState();
    main->CheminDownload->setText(kit::UnixpathMBS(f));
    // Passes the stored text, so the folder is made under the same path that was kept.
    create(main->CheminDownload->Text());
    return true;
}

} // namespace downloadsfolder
