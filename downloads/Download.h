#pragma once

#include "framework/Controls.h"
#include "framework/HTTPSocket.h"
#include "framework/Window.h"

#include <cstdint>
#include <memory>

// The download window: opening it downloads the record the main window shows into the
// downloads folder, with a progress line; on success it shows the finished notice.
class Download : public fw::Window {
public:
    using String = fw::String;

    std::unique_ptr<fw::StaticText> StaticText1;
    std::unique_ptr<fw::ProgressBar> Pb_install;
    std::unique_ptr<fw::StaticText> ST_Install_Etat;
    std::unique_ptr<fw::Canvas> Canvas2;
    std::unique_ptr<fw::Canvas> Canvas4;
    std::unique_ptr<fw::EditField> LangLunavelt;
    std::unique_ptr<fw::HTTPSocket> TCPSocket1;

    void TCPSocket1_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const String& newData);
    void TCPSocket1_Error(int32_t code);
    void TCPSocket1_DownloadComplete(const String& url, int32_t httpStatus, const fw::InternetHeaders& headers,
                                     const fw::FolderItem& file);
    void TCPSocket1_Connected();
    void Canvas4_MouseEnter();
    void Canvas4_MouseExit();
    bool Canvas4_MouseDown(int32_t x, int32_t y);
    void LangLunavelt_TextChange();
    void AddMenuHandlers();
    void Event_Open() override;
    void Event_Close() override;
    bool _FenêtreFermer_Action();
    void Englishmultilingue();
    void frenchmultilingue();

    // The target's name: record name, "-", version and the link's last four characters,
    // made a plain name of the downloads folder (no '/', NUL or control character, no
    // leading '.' or '-', at most 255 bytes).
    static String TargetName(const String& name, const String& version, const String& link);

    // Seconds without data after which a transfer counts as failed (tests shorten it).
    static void setStallTimeout(int seconds);

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void _CreateControls0();
    bool english() const;
};

Download* Download();
