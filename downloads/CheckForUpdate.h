#pragma once

#include "components/Design.h"

#include "framework/Controls.h"
#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"
#include "framework/InternetHeaders.h"
#include "framework/Timer.h"
#include "framework/Window.h"

#include <cstdint>
#include <memory>

// Where the program's own update lives on the maker's web server.
inline constexpr const char* kProgramVersionPath = "/Download/Updates/TallowmarchLunavelt/versionf.txt";
inline constexpr const char* kProgramImagePath = "/Download/Lunavelt.dmg";
inline constexpr const char* kProgramImageName = "Lunavelt.dmg";
// The version this build is; the server's text is compared with it as text, not as a number.
inline constexpr const char* kProgramVersion = "120";

// True when the version file's whole body sorts after this build's version.
bool isNewerProgramVersion(const fw::String& body);

struct UpdateCheckTexts;

// The program-update check shared by the manual window and its start-up twin: one
// version query on a timer, an offer, then the disk image downloaded to the Desktop.
class UpdateCheckWindow : public fw::Window {
public:
    using String = fw::String;

    using Place = design::Rect;
    // What differs between the two windows.
    struct Design {
        int width, height;
        int frameKind;
        bool visible;
        bool closeButton;
        int timerPeriod;
        bool startup;
        Place PagePanel1, ProgressWheel3, StaticText3, ST_Install_Etat, ProgressBar1, PushButton6, Canvas2, StaticText4,
            StaticText5, PushButton2, Canvas3, StaticText6, StaticText7, PushButton3;
    };

    ~UpdateCheckWindow() override;

    // Controls, in creation order.
    std::unique_ptr<fw::HTTPSocket> DSocket;
    std::unique_ptr<fw::PagePanel> PagePanel1;
    std::unique_ptr<fw::ProgressWheel> ProgressWheel3;
    std::unique_ptr<fw::StaticText> StaticText3, ST_Install_Etat;
    std::unique_ptr<fw::ProgressBar> ProgressBar1;
    std::unique_ptr<fw::PushButton> PushButton6;
    std::unique_ptr<fw::Canvas> Canvas2;
    std::unique_ptr<fw::StaticText> StaticText4, StaticText5;
    std::unique_ptr<fw::PushButton> PushButton2;
    std::unique_ptr<fw::Canvas> Canvas3;
    std::unique_ptr<fw::StaticText> StaticText6, StaticText7;
    std::unique_ptr<fw::PushButton> PushButton3;
    std::unique_ptr<fw::Timer> TimerFR;
    std::unique_ptr<fw::EditField> LangLunavelt;
    std::unique_ptr<fw::Timer> TimerEN;

    void DSocket_Error(int32_t code);
    void DSocket_DownloadComplete(const String& url, int32_t httpStatus, const fw::InternetHeaders& headers,
                                  const fw::FolderItem& file);
    void DSocket_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const String& newData);
    void PushButton6_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void TimerFR_Action();
    void LangLunavelt_TextChange();
    void TimerEN_Action();
    void AddMenuHandlers();
    void Event_Open() override;
    void Event_Close() override;
    bool _FenêtreFermer_Action();
    // Starts the image download to the Desktop.
    void Download();
    void Englishmultilingue();
    void frenchmultilingue();

    const Design& design() const { return m_design; }

    // Seconds before the version query gives up (tests shorten it).
    static void setQueryTimeout(int seconds);

protected:
    explicit UpdateCheckWindow(const Design& design);
    void Layout() override;
    void CreateControls() override;

private:
    void runCheck(const UpdateCheckTexts& texts);
    // What follows the version query, once the server answered or the time ran out.
    void versionAnswered(const UpdateCheckTexts& texts, const String& body);
    void checkFailed(const UpdateCheckTexts& texts);
    // The not-connected message; the window stays as it is.
    void tellNotConnected(const UpdateCheckTexts& texts);
    void acceptOffer();
    void noNewerVersion();
    // The other update window that is downloading the image now, if any.
    UpdateCheckWindow* imageDownloadElsewhere() const;
    void _CreateControls0();

    const Design& m_design;
    // The version query; it ends with the window, and no answer reaches a closed one.
    std::unique_ptr<fw::HTTPSocket> m_query = std::make_unique<fw::HTTPSocket>();
};

// The manual check, opened from the main window's toolbar and menu.
class CheckForUpdate : public UpdateCheckWindow {
public:
    CheckForUpdate();
};

CheckForUpdate* CheckForUpdate();
