#pragma once

#include "kit/Drag.h"

#include <cstdint>

class sendDemoWindow;

// Changes the submission window's drop hint while a drag passes over it, and arms its fade.
class MyTracking : public kit::DragTrackerMBS {
public:
    sendDemoWindow* w = nullptr;

protected:
    bool Event_Dragging(int32_t message, kit::DragItemMBS* drag) override;
};
