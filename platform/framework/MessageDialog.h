#pragma once

#include "framework/Text.h"

#include <functional>

namespace fw {

class MessageDialog;

// One button of a message dialog; ShowModal answers with the button pressed.
class MessageDialogButton {
public:
    String Caption;
    bool Visible = true;
    bool Default = false;
    bool Cancel = false;
};

// The framework's configurable alert: a message, an explanation and up to three buttons.
class MessageDialog {
public:
    // 0 note, 1 caution, 2 stop, 3 question (the framework's numbers)
    int Icon = 0;
    String Title;
    String Message;
    String Explanation;
    MessageDialogButton ActionButton;
    MessageDialogButton CancelButton;
    MessageDialogButton AlternateActionButton;

    MessageDialog();
    MessageDialog(const MessageDialog&) = delete;
    MessageDialog& operator=(const MessageDialog&) = delete;

    // Application-modal; the pressed button, or nullptr when the dialog was dismissed
    // some other way.
    MessageDialogButton* ShowModal();
};

// Tests answer every dialog at once: the hook returns the button to press (or nullptr).
void setMessageDialogHook(std::function<MessageDialogButton*(MessageDialog&)> hook);

} // namespace fw
