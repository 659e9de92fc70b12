// Burning the downloads folder to a disc (or a disc image) through the kit's panels.

#include "catalogue/Mainwin.h"

#include "framework/System.h"
#include "kit/DiscBurning.h"
#include "setup/DownloadsFolderChoice.h"

using String = fw::String;

std::shared_ptr<kit::DRTrackMBS> Mainwin::CreateTrack()
{
    const fw::FolderItem folder(downloadsFolderPath(CheminDownload->Text()));
    if (!folder.IsValid())
        return nullptr;
    const kit::DRFolderPtr disc = kit::DRFolderMBS::folderWithPath(folder);
    if (!disc)
        return nullptr;
    return kit::DRTrackMBS::trackForRootFolder(disc);
}

void Mainwin::PushToolbarBurn()
{
    // no folder chosen yet: ask for one rather than look at the root of the disk
    if (!downloadsfolder::ensureChosen(*this))
        return;
    const kit::DRTrackPtr track = CreateTrack();
    if (!track) {
        // the kit gives no track for a missing folder nor for an empty one: say which, rather
        // than let the command do nothing
        const String path = downloadsFolderPath(CheminDownload->Text());
        const fw::FolderItem folder(path);
        const bool english = isEnglish(checklangage->Text());
        if (folder.Exists() && folder.Directory())
            fw::MsgBox(english ? "The downloads folder is empty: there is nothing to burn.\r" + path
                               : "Le dossier des téléchargements est vide : il n'y a rien à graver.\r" + path);
        else
            fw::MsgBox(english ? "The downloads folder cannot be found: there is nothing to burn.\r" + path
                               : "Le dossier des téléchargements est introuvable : il n'y a rien à graver.\r" + path);
        return;
    }

    kit::DRBurnSetupPanelMBS setup;
    setup.setCanSelectAppendableMedia(true);
    setup.setCanSelectTestBurn(true);
    if (setup.runSetupPanel() != 1)
        return;

    // the burn goes on under the progress panel once this returns
    kit::DRBurnProgressPanelMBS progress;
    progress.beginProgressPanelForBurn(setup.burnObject(), track);
}
