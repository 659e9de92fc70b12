#pragma once

#include "framework/Controls.h"
#include "framework/HTTPSocket.h"
#include "framework/Picture.h"
#include "framework/Window.h"

#include <cstdint>
#include <memory>

// The catalogue re-installation assistant: fetches the catalogue anew from the maker's server,
// puts it in place of the bundle's catalogue and has the main window load it again.
class assistant : public fw::Window {
public:
    using String = fw::String;

    std::unique_ptr<fw::Placard> Placard1;
    std::unique_ptr<fw::PagePanel> PagePanel1;
    std::unique_ptr<fw::Canvas> Canvas1, Canvas2, Canvas3, Canvas4;
    std::unique_ptr<fw::StaticText> StaticText1, StaticText2;
    std::unique_ptr<fw::PushButton> PushButton1, PushButton2;
    std::unique_ptr<fw::StaticText> StaticText3;
    std::unique_ptr<fw::PushButton> PushButton3, PushButton4;
    std::unique_ptr<fw::StaticText> ST_Install_Etat;
    std::unique_ptr<fw::ProgressBar> ProgressBar1;
    std::unique_ptr<fw::PushButton> PushButton5, PushButton6;
    std::unique_ptr<fw::StaticText> StaticText4;
    std::unique_ptr<fw::PushButton> PushButton7;
    std::unique_ptr<fw::HTTPSocket> TCPSocket1;
    std::unique_ptr<fw::EditField> LangLunavelt;

    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void PushButton4_Action();
    void PushButton5_Action();
    void PushButton6_Action();
    void PushButton7_Action();
    void TCPSocket1_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const String& newData);
    void TCPSocket1_Error(int32_t code);
    void TCPSocket1_DownloadComplete(const String& url, int32_t httpStatus, const fw::InternetHeaders& headers,
                                     const fw::FolderItem& file);
    void LangLunavelt_TextChange();
    void Event_Open() override;
    void Event_Close() override;
    void frenchmultilingue();
    void Englishmultilingue();

    // Inactivity time-out of the download, in seconds (80 by default); tests shorten it.
    static void setStallTimeout(int seconds);

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void _CreateControls0();
    void _CreateControls1();
    void relabel(bool toEnglish);
    bool english() const;
    // the main window's status light as it was before the download
    fw::PicturePtr m_lightBefore;
    bool m_downloading = false;
};

assistant* assistant();
