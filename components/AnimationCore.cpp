#include "components/AnimationCore.h"

#include "components/AnimationEasing.h"
#include "framework/System.h"
#include "framework/Text.h"

#include <cmath>
#include <limits>

// A zero rate or frame count divides by zero; IEEE arithmetic turns that into an infinity
// or NaN, which fw::toInt32 then clamps (NaN to 0), so every result stays defined.
static_assert(std::numeric_limits<double>::is_iec559);

namespace {
std::unique_ptr<AnimationTimer> g_timer;
std::vector<std::shared_ptr<AnimationTask>> g_tasks;

int32_t easedComponent(AnimationTask& task, int32_t start, int32_t change)
{
    // read anew for each component: each one gets its own time position
    const int32_t type = task.EaseType;
    const double t = task.ElapsedTime();
    const double b = static_cast<double>(start);
    const double c = static_cast<double>(change);
    const double d = task.Duration() * 1000000.0;
    return fw::toInt32(AnimationEasing::getEaseValue(type, t, b, c, d));
}

// The timer runs only while a task is in the list: an idle engine wakes nobody.
void armFor()
{
    if (!g_timer)
        return;
    const int wanted = g_tasks.empty() ? 0 : 2;
    // setting the mode re-arms: a running timer keeps its cadence
    if (g_timer->Mode() != wanted)
        g_timer->setMode(wanted);
}

void advance(AnimationTask& e)
{
    if (e.CurrentFrame == 0) {
        e.StartTime = fw::Microseconds();
        e.StartValues = e.ReadValues();
    }
    e.CurrentFrame += 1;
    const AnimationValues s = e.StartValues;
    const AnimationValues c = e.ChangeValues();
    AnimationValues next;
    next.Value2 = easedComponent(e, s.Value2, c.Value2);
    next.Value1 = easedComponent(e, s.Value1, c.Value1);
    next.Value3 = easedComponent(e, s.Value3, c.Value3);
    next.Value4 = easedComponent(e, s.Value4, c.Value4);
    e.ApplyValues(next);
}
} // namespace

double AnimationTask::Duration() const
{
    return static_cast<double>(Frames()) / static_cast<double>(AnimationCore::FPS());
}

void AnimationTimer::Event_Action() { AnimationCore::Tick(); }

namespace AnimationCore {

void Start(int32_t rate)
{
    g_timer = std::make_unique<AnimationTimer>();
    setFPS(rate);
    armFor();
}

void Stop()
{
    g_timer.reset();
    g_tasks.clear();
}

int32_t FPS()
{
    if (!g_timer)
        return 0;
    return fw::toInt32(std::round(1000.0 / static_cast<double>(g_timer->Period())));
}

void setFPS(int32_t rate)
{
    if (!g_timer)
        return;
    g_timer->setPeriod(fw::toInt32(1000.0 / static_cast<double>(rate)));
}

bool Run(const std::shared_ptr<AnimationTask>& task)
{
    if (!task)
        return false;
    // a task queued or running again would become its own successor and tick for ever
    for (const std::shared_ptr<AnimationTask>& t : g_tasks)
        if (t == task || t->NextTask == task)
            return false;
    for (std::size_t i = 0; i < g_tasks.size(); ++i) {
        AnimationTask& running = *g_tasks[i];
        if (running.Target == task->Target) {
            // one successor per target; a third task is dropped
            if (!running.NextTask) {
                running.NextTask = task;
                return true;
            }
            return false;
        }
    }
    g_tasks.push_back(task);
    armFor();
    return false;
}

void Tick()
{
    // Pass 1: the size is read anew, so a task started by a task operation joins this tick.
    for (std::size_t i = 0; i < g_tasks.size(); ++i) {
        const std::shared_ptr<AnimationTask> e = g_tasks[i];
        advance(*e);
    }
    // Pass 2, from the end: successors appended here wait for the next tick.
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(g_tasks.size()) - 1; i >= 0; --i) {
        const std::shared_ptr<AnimationTask> e = g_tasks.at(static_cast<std::size_t>(i));
        if (e->CurrentFrame == e->Frames()) {
            e->ApplyValues(e->EndValues);
            g_tasks.erase(g_tasks.begin() + i);
            if (e->NextTask)
                Run(e->NextTask);
        }
    }
    armFor();
}

std::vector<std::shared_ptr<AnimationTask>>& Tasks() { return g_tasks; }
AnimationTimer* AnimTimer() { return g_timer.get(); }

} // namespace AnimationCore
