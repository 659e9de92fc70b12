#pragma once

#include "mail/MailForm.h"

#include "framework/Controls.h"
#include "framework/Timer.h"
#include "framework/Window.h"

#include <cstdint>
#include <memory>

// Tells the developer that the record on show has a newer version: the report is composed when
// the window opens, sent 5 seconds later, and the user is thanked once the server took it.
class Signalermiseajour : public MailForm<fw::Window> {
public:
    Signalermiseajour();
    using String = fw::String;

    std::unique_ptr<fw::PagePanel> PagePanel1;
    std::unique_ptr<fw::ProgressWheel> ProgressWheel1;
    std::unique_ptr<fw::StaticText> StaticText12, StaticText13;
    std::unique_ptr<fw::Separator> Separator1;
    std::unique_ptr<fw::PushButton> PushButton3, PushButton1, PushButton2;
    std::unique_ptr<fw::Timer> Timer1;

    void Socket1_MailSent() override;
    void Socket1_ServerError(int32_t code, const String& text, fw::EmailMessagePtr message) override;
    void Socket1_Error(int32_t code) override;
    void PushButton3_Action();
    void PushButton1_Action();
    void PushButton2_Action();
    void Timer1_Action();
    void Event_DropObject(fw::DragItem& obj, int32_t action) override;
    void attachmentNotSent(const String& message) override;
    void Englishmultilingue() override;
    void frenchmultilingue() override;

    // The report line of a record: name, version and web site, escaped for the HTML body.
    static String ReportLine(const String& name, const String& version, const String& site);

protected:
    void createControlsBeforeBlock() override;
    void createControlsAfterBlock() override;
    void bindFormHandlers() override;
    void opening() override;

private:
    void notSent(const String& message);
};

Signalermiseajour* Signalermiseajour();
