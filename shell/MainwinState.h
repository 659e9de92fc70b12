#pragma once

#include "components/BorderWindow.h"

#include "framework/Controls.h"
#include "framework/FolderItem.h"
#include "framework/Timer.h"

#include <cstdint>
#include <memory>

namespace fw {
class HTTPSocket;
}

// The main window as the windows it opens read it back and set it: the shown record, the
// language, the folders, the catalogue update. The one dependency that points up: the main
// window derives from this, and the windows below it know it only through this header.
class MainwinState : public BorderWindow {
public:
    using String = fw::String;

    // The shown record.
    std::unique_ptr<fw::StaticText> NameText, VersionText, FrDescText, RemarqueText, OSText, BinarText, test, MarkText,
        CatText2;
    std::unique_ptr<fw::EditField> CatText;
    String DownLinkText, ScreenText, SizeText, WebLinkText, IconText;
    bool IsOpen = false;
    // Settings kept in hidden fields: update check, language, downloads folder.
    std::unique_ptr<fw::EditField> EditField1, checklangage, CheminDownload;
    // The catalogue update's light and its reload timer.
    std::unique_ptr<fw::Canvas> Canvas9;
    std::unique_ptr<fw::Timer> Timer1;

    virtual void TransitionEN() = 0;
    virtual void TransitionFR() = 0;
    // A catalogue download runs (the main window's or the re-installation's), or its reload is still to come.
    virtual bool catalogueUpdateRunning() const = 0;
    virtual void setCatalogueReinstalling(bool running) = 0;
    // The interface language, known from the settings file even before this window has read it.
    virtual String interfaceLanguage() const = 0;

    // What a catalogue download may take: well above any catalogue, and never for ever.
    struct CatalogueDownloadLimits {
        int64_t maxBytes = int64_t{256} * 1024 * 1024;
        int deadlineSeconds = 60 * 60;
        // fewer body bytes than this in any such window: the server only keeps the line busy
        int64_t rateBytes = 16 * 1024;
        int rateSeconds = 60;
    };
    // Tests shorten them; every catalogue download started afterwards takes them.
    static CatalogueDownloadLimits& catalogueDownloadLimits();
    static void limitCatalogueDownload(fw::HTTPSocket& socket);

    static fw::FolderItem bundledCatalogueFile();
    // $XDG_DATA_HOME/Lunavelt/Freeware.xml, the copy an update writes where the bundle is read-only.
    static fw::FolderItem userCatalogueFile();
    // Where the next update is written.
    static fw::FolderItem catalogueTarget();

    // The main window is built by the layer above; it tells this one how to reach it.
    using Accessor = MainwinState* (*)(bool liveOnly);
    static void setAccessor(Accessor accessor);
};

// The main window, built on first use like every window.
MainwinState* mainwinState();
// The main window if it is open now, else null.
MainwinState* liveMainwinState();

// The interface is English when the language text equals "English", whatever its case.
bool isEnglish(const fw::String& language);

// The folder downloads go to and a burn takes, inside the folder the user chose (CheminDownload).
fw::String downloadsFolderPath(const fw::String& chosenPath);
