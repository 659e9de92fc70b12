#pragma once

#include "kit/Drag.h"

class sendDemoWindow;

// Takes the path of a file or folder dropped on the submission window into its mail body and
// shows the confirmation page; a drop that brings none changes nothing.
class MyReceiver : public kit::DragReceiverMBS {
public:
    sendDemoWindow* w = nullptr;

protected:
    bool Event_Received(kit::DragItemMBS* drag) override;
};
