/*
 * Declares the program-proposal window on MailForm over BorderWindow. It owns every control of its
 * four pages through unique_ptr, plus two border sliders, a transition timer, and the receiver and
 * tracker objects. It overrides the mail, drop and language hooks.
 */
#pragma once

#include "components/BorderWindow.h"
#include "mail/MailForm.h"
#include "mail/MyReceiver.h"
#include "mail/MyTracking.h"

#include "framework/Controls.h"
#include "framework/Timer.h"

#include <cstdint>
#include <memory>

// Proposes a program missing from the catalogue: the user drops it on the window, confirms,
// and is thanked once the server took the message.
class sendDemoWindow : public MailForm<BorderWindow> {
public:
    sendDemoWindow();
    using String = fw::String;

    ~sendDemoWindow() override;

    std::unique_ptr<fw::PagePanel> PagePanel1;
    std::unique_ptr<fw::StaticText> StaticText12;
    std::unique_ptr<fw::Canvas> Canvas1;
    std::unique_ptr<fw::StaticText> StaticText13;
    std::unique_ptr<fw::PushButton> PushButton2, PushButton3;
    std::unique_ptr<fw::StaticText> StaticText14;
    std::unique_ptr<fw::ProgressWheel> ProgressWheel1;
    std::unique_ptr<fw::StaticText> StaticText15;
    std::unique_ptr<fw::PushButton> PushButton4, PushButton5, PushButton1;
    // Hidden sliders whose values are the top and bottom passed to SetBorder.
    std::unique_ptr<fw::Slider> sldTop, sldBottom;
    std::unique_ptr<fw::Timer> TimerTransition;

    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void PushButton4_Action();
    void PushButton5_Action();
    void sldBottom_ValueChanged();
    void sldTop_ValueChanged();
    void TimerTransition_Action();
    void Socket1_Error(int32_t code) override;
    void Socket1_MailSent() override;
    void Socket1_ServerError(int32_t code, const String& text, fw::EmailMessagePtr message) override;
    void AddMenuHandlers();
    void Event_DropObject(fw::DragItem& obj, int32_t action) override;
    void attachmentNotSent(const String& message) override;
    bool _FenêtreFermer_Action();
    void Transition();
    void Englishmultilingue() override;
    void frenchmultilingue() override;

protected:
    // Made in opening, each with its w pointing back at this window.
    std::unique_ptr<MyReceiver> re;
    std::unique_ptr<MyTracking> tr;

    void Layout() override;
    void createControlsBeforeBlock() override;
    void createControlsAfterBlock() override;
    void bindFormHandlers() override;
    void opening() override;
    void opened() override;

private:
    // Hides the progress, returns to the confirmation page and shows the message.
    void backToConfirmation(const String& message);
};

// Named like the class, so it hides it: the type is then written class sendDemoWindow.
sendDemoWindow* sendDemoWindow();
