#pragma once

#include "framework/FolderItem.h"
#include "framework/Text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QDialog;

// The plug-in kit's disc recording, over xorriso: a disc layout built from a folder on disk,
// a modal setup panel that chooses a recorder (or a disc image file) and a progress panel that
// runs and follows the burn. xorriso is always started with an argument list, never a shell.
namespace kit {

class DRFolderMBS;
class DRTrackMBS;
class DRBurnMBS;
using DRFolderPtr = std::shared_ptr<DRFolderMBS>;
using DRTrackPtr = std::shared_ptr<DRTrackMBS>;
using DRBurnPtr = std::shared_ptr<DRBurnMBS>;

// A folder on disk, taken by its absolute path.
class DRFolderMBS {
public:
    // None when the item is not an existing folder.
    static DRFolderPtr folderWithPath(const fw::FolderItem& folder);

    const fw::String& path() const { return m_path; }
    fw::String name() const;

private:
    fw::String m_path;
};

// The disc layout: the folder's content at the disc's root, its name as the volume name.
class DRTrackMBS {
public:
    // None when there is no folder or it holds nothing to burn.
    static DRTrackPtr trackForRootFolder(const DRFolderPtr& folder);

    const DRFolderPtr& rootFolder() const { return m_root; }
    // At most 32 bytes, as ISO 9660 allows.
    fw::String volumeName() const;

private:
    DRFolderPtr m_root;
};

// A recorder as xorriso names it.
struct DRDeviceMBS {
    fw::String address; // what -outdev takes: "/dev/sr0", or any "stdio:" path
    fw::String vendor;
    fw::String product;
    fw::String displayName() const;
};

// Where and how to burn, as the setup panel leaves it.
class DRBurnMBS {
public:
    // A recorder, or else (no address) a disc image file written anew, by its absolute path.
    DRDeviceMBS recorder;
    fw::String imageFile;
    // Recorders only: leave the disc open for later sessions; simulate without writing.
    bool appendable = false;
    bool testBurn = false;

    bool toImageFile() const { return recorder.address.empty(); }
    // xorriso's arguments for writing the track to outdev.
    std::vector<fw::String> xorrisoArguments(const DRTrackMBS& track, const fw::String& outdev) const;
};

class DRBurnSetupPanelMBS {
public:
    DRBurnSetupPanelMBS();
    ~DRBurnSetupPanelMBS();
    DRBurnSetupPanelMBS(const DRBurnSetupPanelMBS&) = delete;
    DRBurnSetupPanelMBS& operator=(const DRBurnSetupPanelMBS&) = delete;

    void setCanSelectAppendableMedia(bool can);
    void setCanSelectTestBurn(bool can);
    // Modal; 1 when the user confirms the burn, 0 when cancelled.
    int32_t runSetupPanel();
    // The burn the user set up; none until the panel was confirmed.
    DRBurnPtr burnObject() const { return m_burn; }

    // Seams. The run hook stands in for the modal loop: it gets the built panel, may work its
    // controls (its Burn button confirms as a click would) and returns.
    static void setRunHook(std::function<void(DRBurnSetupPanelMBS&)> hook);
    // Stands in for the scan of the machine's recorders.
    static void setDevicesHook(std::function<std::vector<DRDeviceMBS>()> hook);

    // Stand-in internals: the panel's dialog while runSetupPanel runs (controls are named:
    // deviceButton, deviceMenu, deviceNote, imageButton, imagePath, chooseButton,
    // appendableBox, testBurnBox, burnButton, cancelButton).
    QDialog* dialog() const;

private:
    struct Panel;
    std::unique_ptr<Panel> m_panel;
    bool m_canAppend = false;
    bool m_canTest = false;
    DRBurnPtr m_burn;
};

// How a burn ended, for the seam below.
struct DRBurnOutcomeMBS {
    bool succeeded = false;
    bool stopped = false; // the user stopped it
    int percent = 0; // the last progress shown
    fw::String message; // what the user was told ("" on success)
};

class DRBurnProgressPanelMBS {
public:
    DRBurnProgressPanelMBS();
    ~DRBurnProgressPanelMBS();

    // Starts the burn and follows it in a panel of its own, which outlives this object and
    // closes when the burn ends; failures are shown in a message box. An image file is written
    // under a temporary name beside it and takes its name only once xorriso succeeded.
    void beginProgressPanelForBurn(const DRBurnPtr& burn, const DRTrackPtr& track);

    // Seams and stand-in internals.
    static void setFinishedHook(std::function<void(const DRBurnOutcomeMBS&)> hook);
    // Burns still running.
    static int runningBurns();
    // The dialog of the most recent burn that still runs, null when none (controls are named:
    // burnTitle, burnProgress, burnStatus, stopButton).
    static QDialog* currentPanel();
};

// The xorriso program to run; "" (the default) finds it on the PATH.
void setXorrisoProgram(const fw::String& program);
fw::String xorrisoProgram();

// While a burn writes an image, the path of its temporary file is noted in this file of the
// program's own, so that what a killed run left is found wherever the image was to go.
fw::FolderItem unfinishedImagesRecord();
// For the start: removes the temporary images the record names (only files of the program's
// own temporary name, never anything else), then the record. The number removed.
int removeUnfinishedImages();

} // namespace kit
