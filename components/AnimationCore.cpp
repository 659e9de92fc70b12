#include "components/AnimationCore.h"

namespace {
std::unique_ptr<AnimationTimer> g_timer;
int32_t g_rate = 0;
}

void AnimationTimer::Event_Action()
{
    // no queued animation tasks yet: each tick has nothing to advance
}

namespace AnimationCore {

void Start(int32_t rate)
{
    g_rate = rate;
    g_timer = std::make_unique<AnimationTimer>();
    // a rate of 0 would divide by zero: the timer then ticks once a second
    g_timer->setPeriod(rate > 0 ? 1000 / rate : 1000);
    g_timer->setMode(2);
}

int32_t FrameRate() { return g_rate; }
AnimationTimer* AnimTimer() { return g_timer.get(); }

void Stop()
{
    g_timer.reset();
    g_rate = 0;
}

} // namespace AnimationCore
