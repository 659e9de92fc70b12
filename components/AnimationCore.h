#pragma once

#include "framework/Timer.h"

#include <cstdint>
#include <memory>
#include <vector>

// Four values a task animates; what each one means is the task's business.
struct AnimationValues {
    int32_t Value1 = 0;
    int32_t Value2 = 0;
    int32_t Value3 = 0;
    int32_t Value4 = 0;

    friend bool operator==(const AnimationValues&, const AnimationValues&) = default;
};

// What a task animates, compared by identity: tasks with the same target run one after
// the other, tasks with different targets side by side.
using AnimationTarget = const void*;

// One animation. The owner fills in the fields (CurrentFrame 0) and hands it to
// AnimationCore::Run; the engine then drives it through the four operations below.
class AnimationTask {
public:
    virtual ~AnimationTask() = default;

    AnimationTarget Target = nullptr;
    AnimationValues EndValues;
    // Must be at least 1: the task completes on the tick where CurrentFrame reaches it.
    int32_t FrameCount = 0;
    int32_t CurrentFrame = 0;
    AnimationValues StartValues;
    std::shared_ptr<AnimationTask> NextTask;
    int32_t EaseType = 0;
    double StartTime = 0; // fw::Microseconds() at the first frame

    int32_t Frames() const { return FrameCount; }
    // Seconds at the engine's present frame rate.
    double Duration() const;

    // Gives the target these values.
    virtual void ApplyValues(AnimationValues values) = 0;
    // The target's present values.
    virtual AnimationValues ReadValues() = 0;
    // Per component, what the easing adds to the start value over the whole duration.
    virtual AnimationValues ChangeValues() = 0;
    // Microseconds since StartTime.
    virtual double ElapsedTime() = 0;
};

// The engine's frame clock: each action is one tick of AnimationCore.
class AnimationTimer : public fw::Timer {
protected:
    void Event_Action() override;
};

namespace AnimationCore {

// Creates the timer at the given frames a second. It repeats while a task is in the list and
// stops when the last one completes, so an idle program is not woken 32 times a second.
void Start(int32_t rate);
// Ends the engine: timer off and released, task list emptied (end of run, tests).
void Stop();

// The frame rate, kept as the timer's period (1000 / rate ms). 0 and no effect before Start.
int32_t FPS();
void setFPS(int32_t rate);

// Starts the task (false), queues it behind the running task with the same target (true),
// or refuses it when that task already has a successor (false). A null task, and a task
// already running or queued, are refused.
bool Run(const std::shared_ptr<AnimationTask>& task);

// Moves every running task one frame on, then completes those that reached their frame
// count. The timer calls it; tests may call it directly.
void Tick();

std::vector<std::shared_ptr<AnimationTask>>& Tasks();
AnimationTimer* AnimTimer();

} // namespace AnimationCore
