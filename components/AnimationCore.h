#pragma once

#include "framework/Timer.h"

#include <cstdint>
#include <memory>

// The animation engine's clock: one repeating timer at the engine's frame rate.
class AnimationTimer : public fw::Timer {
protected:
    void Event_Action() override;
};

namespace AnimationCore {

// Creates the engine's timer and starts it repeating at 1000 / rate ms.
void Start(int32_t rate);
int32_t FrameRate();
AnimationTimer* AnimTimer();
// Stops the engine (end of run, tests).
void Stop();

} // namespace AnimationCore
