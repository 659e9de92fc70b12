#pragma once

#include "mail/MailForm.h"

#include "framework/Controls.h"
#include "framework/Timer.h"
#include "framework/Window.h"

#include <cstdint>
#include <memory>

// Reports a problem to the developers: a kind, who the user is, a description; sent 5 seconds
// after "Envoyer" from a smaller sending page, and thanked once the server took it.
class signalerprobleme : public MailForm<fw::Window> {
public:
    signalerprobleme();
    using String = fw::String;

    std::unique_ptr<fw::PagePanel> PagePanel1, PagePanel2;
    std::unique_ptr<fw::StaticText> StaticText19, StaticText20, StaticText21, StaticText22, StaticText14;
    std::unique_ptr<fw::PopupMenu> PopupMenu2, PopupMenu3;
    std::unique_ptr<fw::EditField> EditField3, EditField4, EditField5, EditField1, EditField2;
    std::unique_ptr<fw::Separator> Separator1;
    std::unique_ptr<fw::PushButton> PushButton5, PushButton4;
    std::unique_ptr<fw::ProgressWheel> ProgressWheel1;
    std::unique_ptr<fw::StaticText> StaticText15, StaticText23, StaticText16;
    std::unique_ptr<fw::PushButton> PushButton6, PushButton1, PushButton2;
    std::unique_ptr<fw::Timer> Timer1;

    void PushButton4_Action();
    void PushButton5_Action();
    void PushButton6_Action();
    void Socket1_MailSent() override;
    void Socket1_ServerError(int32_t code, const String& text, fw::EmailMessagePtr message) override;
    void Socket1_Error(int32_t code) override;
    void PushButton1_Action();
    void PushButton2_Action();
    void Timer1_Action();
    void Event_DropObject(fw::DragItem& obj, int32_t action) override;
    void attachmentNotSent(const String& message) override;
    void Englishmultilingue() override;
    void frenchmultilingue() override;

    // The full height of the form page; the sending and thanks pages use the top 226 pixels.
    static constexpr int kFormHeight = 557;
    static constexpr int kShrink = 331;

protected:
    void createControlsBeforeBlock() override;
    void createControlsAfterBlock() override;
    void bindFormHandlers() override;
    void opening() override;

private:
    // A send that failed: the user is told and gets the form back with everything typed.
    void backToForm(const String& message);
};

signalerprobleme* signalerprobleme();
