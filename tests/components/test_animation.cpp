/*
 * Tests the easing functions and the animation engine that drives them. The free functions are
 * called through getEaseValue, which picks a curve by its type number, and are checked against
 * worked values, exact end points and the order of DisplayNames. AnimationCore keeps static state,
 * so each engine test starts and ends with Stop; Start sets the rate and timer, Run lists or
 * queues a task per target, and each Tick advances the listed tasks. RecordingTask stands in for
 * an animated object, recording what the engine applies and feeding it queued elapsed times. A
 * last test checks that the main window's menu lists the easing names.
 */
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"

#include "catalogue/Mainwin.h"
#include "components/AnimationCore.h"
#include "components/AnimationEasing.h"
#include "framework/System.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace AnimationEasing;

namespace {

// One worked value at b = 0, c = 100, d = 1; exact selects EXPECT_EQ, otherwise a tolerance of
// 1e-9.
struct EaseCase {
    int type;
    double t;
    double expected;
    bool exact; // false where sine, power or square root decide the last digits
};

// b = 0, c = 100, d = 1
const EaseCase kEaseCases[] = {
    {0, 0.25, 25, true},
    {1, 0.25, 6.25, true},
    {2, 0.25, 43.75, true},
    {3, 0.25, 12.5, true},
    {3, 0.75, 87.5, true},
    {4, 0.5, 12.5, true},
    {5, 0.5, 87.5, true},
    {6, 0.25, 6.25, true},
    {6, 0.75, 93.75, true},
    {7, 0.5, 6.25, true},
    {8, 0.5, 93.75, true},
    {9, 0.25, 3.125, true},
    {9, 0.75, 96.875, true},
    {10, 0.5, 3.125, true},
    {11, 0.5, 96.875, true},
    {12, 0.75, 98.4375, true},
    {13, 0.5, 29.289321881345245, false},
    {14, 0.5, 70.71067811865476, false},
    {15, 0.25, 14.644660940672626, false},
    {16, 0.5, 3.125, false},
    {17, 0.5, 96.875, false},
    {18, 0.25, 1.5625, false},
    {18, 0.75, 98.4375, false},
    {19, 0.5, 13.397459621556138, false},
    {20, 0.5, 86.60254037844386, false},
    {21, 0.25, 6.698729810778069, false},
    {25, 0.5, -8.769750000000004, true},
    {25, 1, 99.99999999999997, true}, // the overshoot term leaves the end a hair short
    {26, 0, 2.220446049250313e-14, true},
    {27, 0.25, -9.968184375, true},
    {28, 0.5, 23.4375, true},
    {29, 0.25, 47.265625, true},
    {29, 0.5, 76.5625, true},
    {29, 0.8, 94.0, false},
    {29, 1, 100, true},
    {30, 0.25, 11.71875, true},
    {30, 0.75, 88.28125, true},
};

TEST(AnimationEasing, WorkedValues)
{
    for (const EaseCase& k : kEaseCases) {
        // DisplayNames().at throws for a type out of range, so the table may only hold listed
        // types.
        SCOPED_TRACE(std::string(DisplayNames().at(k.type)) + " at t=" + std::to_string(k.t));
        const double v = getEaseValue(k.type, k.t, 0, 100, 1);
        if (k.exact)
            EXPECT_EQ(v, k.expected);
        else
            EXPECT_NEAR(v, k.expected, 1e-9);
    }
}

// Thirds round at every step, so any other grouping of the operations shows in the last digits.
// b = 0.1, c = 100, d = 3
const struct {
    int type;
    double t;
    double expected;
} kOrderCases[] = {
    {0, 1.0, 33.43333333333334},   {0, 2.0, 66.76666666666667},   {1, 1.0, 11.211111111111109},
    {1, 2.0, 44.54444444444444},   {2, 1.0, 55.65555555555555},   {2, 2.0, 88.98888888888888},
    {3, 1.0, 22.32222222222222},   {3, 2.0, 77.87777777777777},   {4, 1.0, 3.803703703703703},
    {4, 2.0, 29.729629629629624},  {5, 1.0, 70.47037037037036},   {5, 2.0, 96.39629629629628},
    {6, 1.0, 14.914814814814811},  {6, 2.0, 85.28518518518518},   {7, 1.0, 1.3345679012345677},
    {7, 2.0, 19.853086419753083},  {8, 1.0, 80.34691358024689},   {8, 2.0, 98.86543209876542},
    {9, 1.0, 9.97654320987654},    {9, 2.0, 90.22345679012345},   {10, 1.0, 0.5115226337448558},
    {10, 2.0, 13.268724279835387}, {11, 1.0, 86.93127572016459},  {11, 2.0, 99.68847736625514},
    {12, 1.0, 6.684362139917694},  {12, 2.0, 93.5156378600823},   {25, 1.0, -8.800592592592594},
    {25, 2.0, 4.521037037037025},  {26, 1.0, 95.67896296296296},  {26, 2.0, 109.00059259259258},
    {27, 1.0, -4.306737037037041}, {27, 2.0, 104.50673703703701}, {28, 1.0, 13.988888888888885},
    {28, 2.0, 16.07222222222223},  {29, 1.0, 84.12777777777777},  {29, 2.0, 86.21111111111111},
    {30, 1.0, 8.086111111111114},  {30, 2.0, 92.11388888888888},
};

TEST(AnimationEasing, OperationsRunInTheirFixedOrder)
{
    for (const auto& k : kOrderCases) {
        SCOPED_TRACE(std::string(DisplayNames().at(k.type)) + " at t=" + std::to_string(k.t));
        // Compared exactly, with no tolerance, unlike WorkedValues.
        EXPECT_EQ(getEaseValue(k.type, k.t, 0.1, 100, 3), k.expected);
    }
}

TEST(AnimationEasing, DispatchPassesTheOpenMarkersToTheExtraArguments)
{
    const double b = 3, c = 40, d = 2;
    for (double t : {0.3, 0.9, 1.0, 1.7}) {
        // With d = 2 the dispatch passes a period of 0.6 to the in and out elastic curves and 0.9
        // to the in-out one; type 23 gets -5 as its amplitude, the others 0.
        EXPECT_EQ(getEaseValue(22, t, b, c, d), easeInElastic(t, b, c, d, 0, d * 0.3));
        EXPECT_EQ(getEaseValue(23, t, b, c, d), easeOutElastic(t, b, c, d, -5, d * 0.3));
        EXPECT_EQ(getEaseValue(24, t, b, c, d), easeInOutElastic(t, b, c, d, 0, d * 0.45));
        EXPECT_EQ(getEaseValue(25, t, b, c, d), easeInBack(t, b, c, d, 1.70158));
        EXPECT_EQ(getEaseValue(26, t, b, c, d), easeOutBack(t, b, c, d, 1.70158));
        EXPECT_EQ(getEaseValue(27, t, b, c, d), easeInOutBack(t, b, c, d, 1.70158));
    }
    // a larger amplitude than |c| is kept and shifts the phase: the curve differs
    EXPECT_NE(easeOutElastic(0.5, 0, 10, 2, 30, 0), easeOutElastic(0.5, 0, 10, 2, 0, 0));
}

TEST(AnimationEasing, EarlyReturnsAreExactAtTheEnds)
{
    // values whose formulas would land near, not on, b and b + c
    const double b = 0.1, c = 0.7, d = 0.3;
    // Computed the same way as the expected end, so each check is an exact comparison against this
    // sum.
    const double end = b + c;
    EXPECT_EQ(easeInExpo(0, b, c, d), b);
    EXPECT_EQ(easeInOutExpo(0, b, c, d), b);
    EXPECT_EQ(easeOutExpo(d, b, c, d), end);
    EXPECT_EQ(easeInOutExpo(d, b, c, d), end);
    // The ends hold for a negative, a zero and a small positive period alike.
    for (double p : {-1.0, 0.0, 0.07}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(easeInElastic(0, b, c, d, -1, p), b);
        EXPECT_EQ(easeOutElastic(0, b, c, d, 0, p), b);
        EXPECT_EQ(easeInOutElastic(0, b, c, d, 0, p), b);
        EXPECT_EQ(easeInElastic(d, b, c, d, -1, p), end);
        EXPECT_EQ(easeOutElastic(d, b, c, d, 0, p), end);
        EXPECT_EQ(easeInOutElastic(d, b, c, d, 0, p), end);
    }
    // without its early test the exponential start is not b
    EXPECT_NE(getEaseValue(16, 1e-12, b, c, d), b);
}

TEST(AnimationEasing, BounceBreaksAreStrict)
{
    const double edge = 0.36363636363636365;
    // on the break the second arc is taken; just below it, the first
    EXPECT_EQ(easeOutBounce(edge, 0, 100, 1), 99.99999999999999);
    // nextafter gives the next smaller double, one unit below the break.
    EXPECT_EQ(easeOutBounce(std::nextafter(edge, 0.0), 0, 100, 1), 99.99999999999997);
    // a NaN position fails every comparison and reaches the last arc
    EXPECT_TRUE(std::isnan(easeOutBounce(0, 0, 100, 0)));
}

TEST(AnimationEasing, ElasticWithoutChangeStaysAtTheStart)
{
    // c = 0 for the three elastic types: every t from 0 to d, inside and at both ends, must give b
    // exactly.
    const double b = -12.5, d = 4;
    for (int type : {22, 23, 24})
        for (double t : {0.0, 0.1, 1.0, 1.9, 2.0, 3.3, 4.0}) {
            SCOPED_TRACE(std::to_string(type) + " t=" + std::to_string(t));
            EXPECT_EQ(getEaseValue(type, t, b, 0, d), b);
        }
}

TEST(AnimationEasing, UnknownTypeGivesZeroNotTheStart)
{
    // Includes the smallest int32; the result is 0.0, not the start 5.
    for (int type : {31, -1, 1000, std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(getEaseValue(type, 0.5, 5, 100, 1), 0.0) << type;
}

TEST(AnimationEasing, DisplayNamesInTypeOrder)
{
    const auto& names = DisplayNames();
    EXPECT_STREQ(names[0], "LinearTween");
    EXPECT_STREQ(names[13], "EaseInSine");
    EXPECT_STREQ(names[22], "EaseInElastic");
    EXPECT_STREQ(names[29], "EaseOutBounce");
    EXPECT_STREQ(names[30], "EaseInOutBounce");
}

// Records what the engine asks of it; ElapsedTime hands out the queued positions in turn
// (then repeats the last one).
class RecordingTask : public AnimationTask {
public:
    // Target and FrameCount are fields of AnimationTask set here; the log and name are optional.
    RecordingTask(AnimationTarget target, int32_t frames, std::vector<std::string>* log = nullptr,
                  std::string name = "")
        : m_log(log)
        , m_name(std::move(name))
    {
        Target = target;
        FrameCount = frames;
    }

    void ApplyValues(AnimationValues values) override
    {
        // A frame whose values equal EndValues would also log "end", so the tests give EndValues
        // that no eased frame reaches.
        applied.push_back(values);
        if (m_log)
            m_log->push_back(m_name + (values == EndValues ? " end" : " frame"));
    }
    AnimationValues ReadValues() override
    {
        // Counts reads, which shows the engine reads the present values only on a task's first
        // tick.
        ++reads;
        return present;
    }
    AnimationValues ChangeValues() override { return change; }
    double ElapsedTime() override
    {
        // Empty gives 0; past the end the index clamps to the last entry, so {62500} answers 62500
        // on every call.
        const double t = elapsed.empty() ? 0 : elapsed[std::min(m_next, elapsed.size() - 1)];
        ++m_next;
        return t;
    }

    AnimationValues present;
    AnimationValues change;
    std::vector<double> elapsed;
    std::vector<AnimationValues> applied;
    int reads = 0;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
    std::size_t m_next = 0;
};

// Targets are compared only by address; the chars hold nothing.
char kA, kB, kC; // only their addresses serve, as targets
const AnimationTarget targetA = &kA, targetB = &kB, targetC = &kC;

class AnimationEngine : public ::testing::Test {
protected:
    // AnimationCore's state is static and would leak between tests without Stop on both sides.
    void SetUp() override { AnimationCore::Stop(); }
    void TearDown() override { AnimationCore::Stop(); }

    static std::shared_ptr<RecordingTask> task(AnimationTarget target, int32_t frames,
                                               std::vector<std::string>* log = nullptr, const std::string& name = "")
    {
        return std::make_shared<RecordingTask>(target, frames, log, name);
    }
};

TEST_F(AnimationEngine, RateIsKeptAsTheTimerPeriod)
{
    struct {
        int32_t rate, period, fps;
    } const cases[] = {{32, 31, 32}, {60, 17, 59}, {1, 1000, 1}, {1000, 1, 1000}, {3, 333, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rate);
        AnimationCore::Start(k.rate);
        ASSERT_NE(AnimationCore::AnimTimer(), nullptr);
        EXPECT_EQ(AnimationCore::AnimTimer()->Period(), k.period);
        EXPECT_EQ(AnimationCore::AnimTimer()->Mode(), 0) << "nothing to animate yet";
        EXPECT_EQ(AnimationCore::FPS(), k.fps);
    }
    // setFPS after Start sets the period: 1000 / 10 = 100 ms.
    AnimationCore::setFPS(10);
    EXPECT_EQ(AnimationCore::AnimTimer()->Period(), 100);
}

TEST_F(AnimationEngine, BeforeStartTheRateReadsZeroAndTasksOnlyWait)
{
    EXPECT_EQ(AnimationCore::AnimTimer(), nullptr);
    EXPECT_EQ(AnimationCore::FPS(), 0);
    // Before Start, setFPS changes nothing and no timer exists.
    AnimationCore::setFPS(60);
    EXPECT_EQ(AnimationCore::FPS(), 0);
    EXPECT_EQ(AnimationCore::AnimTimer(), nullptr);

    auto a = task(targetA, 3);
    // Without a timer the task is listed and Run returns false, but processEvents advances
    // nothing.
    EXPECT_FALSE(AnimationCore::Run(a));
    ASSERT_EQ(AnimationCore::Tasks().size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(a->CurrentFrame, 0);
    EXPECT_TRUE(a->applied.empty());
}

TEST_F(AnimationEngine, ZeroOrNegativeRateStaysDefined)
{
    AnimationCore::Start(0);
    // 1000 / 0 is infinite: the period clamps to the largest Int32, the rate reads 0
    EXPECT_EQ(AnimationCore::AnimTimer()->Period(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(AnimationCore::FPS(), 0);

    // with a rate of 0 the duration is infinite: a linear task holds its start values
    auto a = task(targetA, 1);
    a->present = {5, 6, 7, 8};
    a->change = {100, 100, 100, 100};
    a->elapsed = {1000};
    a->EndValues = {1, 2, 3, 4};
    AnimationCore::Run(a);
    // One frame completes on the first tick: the eased start values are applied, then EndValues.
    AnimationCore::Tick();
    ASSERT_EQ(a->applied.size(), 2u);
    EXPECT_EQ(a->applied[0], (AnimationValues{5, 6, 7, 8}));
    EXPECT_EQ(a->applied[1], a->EndValues);

    // A negative rate still gives a period of at least 1 ms.
    AnimationCore::Start(-4);
    EXPECT_GE(AnimationCore::AnimTimer()->Period(), 1);
}

TEST_F(AnimationEngine, ZeroFramesGiveZeroValuesAndNeverComplete)
{
    // before Start: 0 frames at 0 frames a second make a 0/0 duration; the NaN becomes 0
    auto a = task(targetA, 0);
    a->present = {5, 6, 7, 8};
    a->change = {1, 1, 1, 1};
    a->elapsed = {10};
    a->EndValues = {9, 9, 9, 9};
    AnimationCore::Run(a);
    // Each tick applies zeros and counts a frame, but the task never completes and stays listed.
    for (int i = 0; i < 3; ++i)
        AnimationCore::Tick();
    ASSERT_EQ(a->applied.size(), 3u);
    for (const AnimationValues& v : a->applied)
        EXPECT_EQ(v, (AnimationValues{0, 0, 0, 0}));
    EXPECT_EQ(a->CurrentFrame, 3);
    EXPECT_EQ(AnimationCore::Tasks().size(), 1u);
}

TEST_F(AnimationEngine, RunStartsQueuesOrRefuses)
{
    auto first = task(targetA, 2), second = task(targetA, 2), third = task(targetA, 2), other = task(targetB, 2);
    // Run returns false when it lists a task, true when it queues it behind the running task of
    // the same target, and false when that target already has a successor.
    EXPECT_FALSE(AnimationCore::Run(first));
    EXPECT_FALSE(AnimationCore::Run(other));
    EXPECT_TRUE(AnimationCore::Run(second));
    EXPECT_FALSE(AnimationCore::Run(third));

    const auto& tasks = AnimationCore::Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0], first);
    EXPECT_EQ(tasks[1], other);
    EXPECT_EQ(first->NextTask, second);
    EXPECT_EQ(second->NextTask, nullptr);
    EXPECT_EQ(other->NextTask, nullptr);
    EXPECT_EQ(third.use_count(), 1) << "a refused task is kept nowhere";

    // A null task is refused and the list is unchanged.
    EXPECT_FALSE(AnimationCore::Run(nullptr));
    EXPECT_EQ(tasks.size(), 2u);
}

// Run twice, a task would become its own successor and start again at every completion.
TEST_F(AnimationEngine, ATaskAlreadyRunningOrQueuedIsNotQueuedAgain)
{
    auto running = task(targetA, 2), queued = task(targetA, 2);
    EXPECT_FALSE(AnimationCore::Run(running));
    // A second Run of the listed task leaves NextTask empty; the tick loop below stops after 10
    // ticks even if a task kept restarting.
    EXPECT_FALSE(AnimationCore::Run(running));
    EXPECT_EQ(running->NextTask, nullptr);
    EXPECT_TRUE(AnimationCore::Run(queued));
    EXPECT_FALSE(AnimationCore::Run(queued));
    EXPECT_EQ(queued->NextTask, nullptr);
    ASSERT_EQ(AnimationCore::Tasks().size(), 1u);

    // both complete, and then nothing runs: the engine is idle
    for (int tick = 0; tick < 10 && !AnimationCore::Tasks().empty(); ++tick)
        AnimationCore::Tick();
    EXPECT_TRUE(AnimationCore::Tasks().empty());
    EXPECT_EQ(running->CurrentFrame, 2);
    EXPECT_EQ(queued->CurrentFrame, 2);
}

TEST_F(AnimationEngine, FirstTickRecordsTheStartAndAppliesEasedValues)
{
    AnimationCore::Start(32);
    auto a = task(targetA, 4); // 4 frames at 32 a second: 125000 microseconds
    a->present = {10, 20, 30, 40};
    a->change = {100, -100, 8, 0};
    a->elapsed = {62500};
    AnimationCore::Run(a);

    const double before = fw::Microseconds();
    AnimationCore::Tick();
    const double after = fw::Microseconds();
    EXPECT_GE(a->StartTime, before);
    EXPECT_LE(a->StartTime, after);
    EXPECT_EQ(a->StartValues, (AnimationValues{10, 20, 30, 40}));
    EXPECT_EQ(a->CurrentFrame, 1);
    ASSERT_EQ(a->applied.size(), 1u);
    // Half the duration with the default ease gives start plus half the change: 10 + 50 = 60, 20 -
    // 50 = -30, 30 + 4 = 34, and 40.
    EXPECT_EQ(a->applied[0], (AnimationValues{60, -30, 34, 40}));

    // the target moved on: later frames still ease from the recorded start
    a->present = {-1, -1, -1, -1};
    const double started = a->StartTime;
    // ElapsedTime repeats 62500, so the same values are applied; reads stays 1 and StartTime keeps
    // its value.
    AnimationCore::Tick();
    EXPECT_EQ(a->reads, 1);
    EXPECT_EQ(a->StartTime, started);
    EXPECT_EQ(a->applied.back(), (AnimationValues{60, -30, 34, 40}));
}

TEST_F(AnimationEngine, ComponentsAreEasedInTheOrderTwoOneThreeFourEachWithItsOwnTime)
{
    AnimationCore::Start(32);
    auto a = task(targetA, 4);
    a->change = {100, 100, 100, 100};
    // successive ElapsedTime reads: 0, the whole duration, a half, three quarters
    a->elapsed = {0, 125000, 62500, 93750};
    AnimationCore::Run(a);
    AnimationCore::Tick();
    ASSERT_EQ(a->applied.size(), 1u);
    // The reads go to components 2, 1, 3, 4 in turn: 0 gives component 2 the value 0, 125000 gives
    // component 1 100, 62500 gives 50 and 93750 gives 75.
    EXPECT_EQ(a->applied[0], (AnimationValues{100, 0, 50, 75}));
}

TEST_F(AnimationEngine, EasedValuesRoundToTheNearestInteger)
{
    AnimationCore::Start(32);
    auto a = task(targetA, 4);
    a->change = {3, -3, 5, -5};
    a->elapsed = {62500}; // half way: 1.5, -1.5, 2.5, -2.5
    AnimationCore::Run(a);
    AnimationCore::Tick();
    ASSERT_EQ(a->applied.size(), 1u);
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    EXPECT_EQ(a->applied[0], (AnimationValues{2, -2, 3, -3}));
}

TEST_F(AnimationEngine, SingleFrameTaskCompletesAndItsSuccessorStartsNextTick)
{
    AnimationCore::Start(32);
    auto a = task(targetA, 1);
    a->change = {10, 10, 10, 10};
    a->elapsed = {31250}; // the whole frame: the eased values are start + change
    a->EndValues = {11, 12, 13, 14};
    auto next = task(targetA, 2);
    next->present = {7, 7, 7, 7};
    AnimationCore::Run(a);
    EXPECT_TRUE(AnimationCore::Run(next));

    // One frame at 32 a second lasts 31250 microseconds; the eased values and EndValues are both
    // applied in this tick, while the successor is only listed.
    AnimationCore::Tick();
    ASSERT_EQ(a->applied.size(), 2u);
    EXPECT_EQ(a->applied[0], (AnimationValues{10, 10, 10, 10}));
    EXPECT_EQ(a->applied[1], (AnimationValues{11, 12, 13, 14}));
    ASSERT_EQ(AnimationCore::Tasks().size(), 1u);
    EXPECT_EQ(AnimationCore::Tasks()[0], next);
    EXPECT_EQ(next->CurrentFrame, 0);
    EXPECT_TRUE(next->applied.empty());
    EXPECT_EQ(next->reads, 0);

    AnimationCore::Tick();
    EXPECT_EQ(next->CurrentFrame, 1);
    EXPECT_EQ(next->reads, 1);
    ASSERT_EQ(next->applied.size(), 1u);
    EXPECT_EQ(a->applied.size(), 2u) << "a completed task is not visited again";
}

TEST_F(AnimationEngine, TasksFinishingTogetherCompleteLastFirst)
{
    AnimationCore::Start(32);
    std::vector<std::string> log;
    auto a = task(targetA, 2, &log, "A");
    auto c = task(targetC, 3, &log, "C");
    auto b = task(targetB, 2, &log, "B");
    for (const auto& t : {a, c, b})
        t->EndValues = {-9, -9, -9, -9};
    auto afterB = task(targetB, 5, &log, "B2");
    AnimationCore::Run(a);
    AnimationCore::Run(c);
    AnimationCore::Run(b);
    AnimationCore::Run(afterB);

    AnimationCore::Tick();
    log.clear();
    AnimationCore::Tick();
    // After the second tick, A and B complete; completions run from the end of the list back, so B
    // ends before A, B's successor takes its place and C stays.
    EXPECT_EQ(log, (std::vector<std::string>{"A frame", "C frame", "B frame", "B end", "A end"}));
    const auto& tasks = AnimationCore::Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0], c);
    EXPECT_EQ(tasks[1], afterB);
}

TEST_F(AnimationEngine, UnknownEaseTypeAppliesZerosThenTheEndValues)
{
    AnimationCore::Start(32);
    auto a = task(targetA, 2);
    a->EaseType = 31;
    a->present = {50, 60, 70, 80};
    a->change = {1, 2, 3, 4};
    a->elapsed = {10000, 40000};
    a->EndValues = {51, 62, 73, 84};
    AnimationCore::Run(a);
    AnimationCore::Tick();
    AnimationCore::Tick();
    ASSERT_EQ(a->applied.size(), 3u);
    // Type 31 eases every frame to zeros; completion still applies EndValues and empties the list.
    EXPECT_EQ(a->applied[0], (AnimationValues{0, 0, 0, 0}));
    EXPECT_EQ(a->applied[1], (AnimationValues{0, 0, 0, 0}));
    EXPECT_EQ(a->applied[2], a->EndValues);
    EXPECT_TRUE(AnimationCore::Tasks().empty());
}

// An idle engine must not wake the program: the timer repeats only while a task is listed.
TEST_F(AnimationEngine, TheTimerRunsOnlyWhileATaskIsListed)
{
    auto early = task(targetC, 1);
    AnimationCore::Run(early);
    AnimationCore::Start(32);
    // Mode 2 while a task is listed, 0 once none is, including a task run before Start.
    EXPECT_EQ(AnimationCore::AnimTimer()->Mode(), 2) << "a task run before the start is driven";
    AnimationCore::Tick();
    EXPECT_EQ(AnimationCore::AnimTimer()->Mode(), 0) << "the last task completed";

    auto first = task(targetA, 2), queued = task(targetA, 1), other = task(targetB, 1);
    AnimationCore::Run(first);
    EXPECT_EQ(AnimationCore::AnimTimer()->Mode(), 2);
    const int period = AnimationCore::AnimTimer()->Period();
    EXPECT_TRUE(AnimationCore::Run(queued));
    AnimationCore::Run(other);
    const int modes[] = {2, 2, 0}; // first, then its successor, each holding the timer
    for (int expected : modes) {
        AnimationCore::Tick();
        EXPECT_EQ(AnimationCore::AnimTimer()->Mode(), expected) << AnimationCore::Tasks().size() << " listed";
    }
    EXPECT_EQ(queued->CurrentFrame, 1);
    // Period and rate are kept while the timer rests.
    EXPECT_EQ(AnimationCore::AnimTimer()->Period(), period);
    EXPECT_EQ(AnimationCore::FPS(), 32) << "the rate is kept while the timer rests";
}

TEST_F(AnimationEngine, TheTimerDrivesTheTicks)
{
    // At real time and 1000 frames a second, a million-frame task cannot complete while the test
    // waits for its second frame.
    fw::Timer::setTimeScale(1.0);
    AnimationCore::Start(1000);
    auto a = task(targetA, 1000000);
    AnimationCore::Run(a);
    EXPECT_TRUE(harness::pumpUntil([&] { return a->CurrentFrame >= 2; }));

    // Stop clears the timer, the task list and the rate.
    AnimationCore::Stop();
    EXPECT_EQ(AnimationCore::AnimTimer(), nullptr);
    EXPECT_TRUE(AnimationCore::Tasks().empty());
    EXPECT_EQ(AnimationCore::FPS(), 0);
}

class MainwinAnimMenu : public ProgramFixture { };

TEST_F(MainwinAnimMenu, ListsTheEasingNamesHiddenWithTheFirstSelected)
{
    // Starts the whole program and checks its popup menu: hidden, one entry per ease type in
    // DisplayNames order, the first selected.
    writeSettings({.launchCheck = "update", .language = "French"});
    startProgram();
    fw::PopupMenu* menu = Mainwin()->AnimMethodMenu.get();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->Visible());
    ASSERT_EQ(menu->ListCount(), EaseTypeCount);
    for (int i = 0; i < EaseTypeCount; ++i)
        EXPECT_EQ(menu->List(i), DisplayNames()[i]);
    EXPECT_EQ(menu->ListIndex(), 0);
}

} // namespace
