/*
 * Declares a mail form over a plain fw::Window whose page panel, three buttons, progress wheel and
 * two labels are owned through unique_ptr. It has handlers for the buttons, for the socket's sent,
 * server-error and error outcomes, for file drops and for the two language switches.
 */
#pragma once

#include "mail/MailForm.h"

#include "framework/Controls.h"
#include "framework/Window.h"

#include <cstdint>
#include <memory>

// Mails the technical sheet of the record the main window shows to the recipients the user types.
class envoisficheemail : public MailForm<fw::Window> {
public:
    envoisficheemail();
    using String = fw::String;

    std::unique_ptr<fw::PagePanel> PagePanel1;
    std::unique_ptr<fw::PushButton> PushButton1, PushButton2;
    std::unique_ptr<fw::ProgressWheel> ProgressWheel1;
    std::unique_ptr<fw::StaticText> StaticText12;
    // the page after a send the server took
    std::unique_ptr<fw::StaticText> StaticText13;
    std::unique_ptr<fw::PushButton> PushButton3;

    void htmlFld_Open();
    void Socket1_ServerError(int32_t code, const String& text, fw::EmailMessagePtr message) override;
    void Socket1_MailSent() override;
    void Socket1_Error(int32_t code) override;
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void Event_DropObject(fw::DragItem& obj, int32_t action) override;
    void attachmentNotSent(const String& message) override;
    void Englishmultilingue() override;
    void frenchmultilingue() override;

protected:
    void createControlsBeforeBlock() override;
    void createControlsAfterBlock() override;
    void bindFormHandlers() override;
    void opening() override;

private:
    void backToForm(const String& message);
};

// A free function with the class's name hides the class, so elsewhere the type has to be written
// as class envoisficheemail.
envoisficheemail* envoisficheemail();
