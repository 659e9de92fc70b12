#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/Timer.h"
#include "framework/Window.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

void processEvents()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Counts its own end, and can be told to end from inside one of its events.
class Tracked {
public:
    explicit Tracked(int* ends)
        : m_ends(ends)
    { }
    ~Tracked() { ++*m_ends; }
    // What a socket does when it reports its outcome: the handler lets it go, then the event
    // goes on using the object.
    void raiseEvent(const std::function<void()>& handler)
    {
        handler();
        m_seenAfterHandler = *m_ends;
    }
    int seenAfterHandler() const { return m_seenAfterHandler; }

private:
    int* m_ends;
    int m_seenAfterHandler = -1;
};

class Plain : public fw::Window {
    void Layout() override { setSize(120, 80); }
};

class Lifetimes : public ::testing::Test {
protected:
    void TearDown() override
    {
        fw::Kept::endAll();
        processEvents();
    }
};

} // namespace

// A held object let go inside its own event lives until that event is over, then ends once.
TEST_F(Lifetimes, EndLaterWaitsForTheEventToFinish)
{
    int ends = 0;
    Tracked* t = fw::Kept::adopt(std::make_unique<Tracked>(&ends));
    t->raiseEvent([t] { fw::Kept::endLater(t); });
    EXPECT_EQ(t->seenAfterHandler(), 0) << "alive for the rest of its event";
    EXPECT_TRUE(fw::Kept::holds(t));
    processEvents();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(fw::Kept::holds(t));
    fw::Kept::endLater(t); // already gone: nothing
    processEvents();
    EXPECT_EQ(ends, 1);
}

// The application's end ends whatever is still held (newest first), and the calls deferred to
// after it never run: nothing is left and nothing runs on a dead program.
TEST_F(Lifetimes, ApplicationEndEndsWhatIsStillHeld)
{
    std::vector<std::string> order;
    struct Named {
        std::vector<std::string>* order;
        std::string name;
        ~Named() { order->push_back(name); }
    };
    auto* app = new fw::Application();
    fw::Kept::adopt(std::make_unique<Named>(Named{&order, "socket"}));
    fw::Kept::share(std::make_shared<Named>(Named{&order, "fade"}));
    int lateEnds = 0;
    Tracked* late = fw::Kept::adopt(std::make_unique<Tracked>(&lateEnds));
    fw::Kept::endLater(late);
    bool ran = false;
    fw::later([&ran] { ran = true; });
    // the temporaries above ended already; only the held copies count from here
    order.clear();

    delete app;
    EXPECT_EQ(order, (std::vector<std::string>{"fade", "socket"}));
    EXPECT_EQ(lateEnds, 1);
    EXPECT_EQ(fw::Kept::count(), 0u);
    processEvents();
    EXPECT_FALSE(ran) << "a call deferred to after the application's end ran";
    EXPECT_EQ(lateEnds, 1) << "ended twice";

    // the next run defers again
    fw::later([&ran] { ran = true; });
    processEvents();
    EXPECT_TRUE(ran);
}

// An object its owner destroyed by other hands is forgotten, not ended a second time.
TEST_F(Lifetimes, DisownedObjectIsNotEndedAgain)
{
    int ends = 0;
    auto owned = std::make_unique<Tracked>(&ends);
    fw::Kept::adopt(std::unique_ptr<Tracked>(owned.get()));
    fw::Kept::disown(owned.get());
    owned.reset();
    fw::Kept::endAll();
    EXPECT_EQ(ends, 1);
}

// A deferred call runs once, after the current event, unless what it belongs to is gone first.
TEST_F(Lifetimes, LaterRunsOnlyWhileItsContextLives)
{
    auto kept = std::make_unique<QObject>();
    auto dropped = std::make_unique<QObject>();
    int keptRuns = 0, droppedRuns = 0;
    fw::later(kept.get(), [&keptRuns] { ++keptRuns; });
    fw::later(dropped.get(), [&droppedRuns] { ++droppedRuns; });
    EXPECT_EQ(keptRuns, 0) << "ran inside the call";
    dropped.reset();
    processEvents();
    EXPECT_EQ(keptRuns, 1);
    EXPECT_EQ(droppedRuns, 0);
}

namespace {

enum class Fate { Open, Closed, Destroyed };

struct GuardCase {
    const char* name;
    Fate fate;
    bool open;
    bool exists;
    bool deferredRuns;
};

class WindowGuardCases : public ::testing::TestWithParam<GuardCase> {
protected:
    void TearDown() override
    {
        fw::Kept::endAll();
        processEvents();
    }
};

} // namespace

// The one question code asks after a modal dialog, a wait or a deferred call.
TEST_P(WindowGuardCases, AnswersWhetherTheWindowIsStillOpen)
{
    const GuardCase& c = GetParam();
    auto* w = new Plain();
    w->buildAndOpen();
    const fw::WindowGuard guard(w);
    bool ran = false;
    fw::later(*w, [&ran] { ran = true; });
    switch (c.fate) {
    case Fate::Open:
        break;
    case Fate::Closed:
        w->Close();
        break;
    case Fate::Destroyed:
        w->Close();
        processEvents();
        break;
    }
    EXPECT_EQ(guard.open(), c.open);
    EXPECT_EQ(static_cast<bool>(guard), c.open);
    EXPECT_EQ(guard.exists(), c.exists);
    EXPECT_EQ(guard.window(), c.open ? w : nullptr);
    EXPECT_EQ(guard.existing(), c.exists ? w : nullptr);
    processEvents();
    EXPECT_EQ(ran, c.deferredRuns);
    if (c.fate == Fate::Open)
        w->Close();
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, WindowGuardCases,
                         ::testing::Values(GuardCase{"Open", Fate::Open, true, true, true},
                                           GuardCase{"Closed", Fate::Closed, false, true, false},
                                           GuardCase{"Destroyed", Fate::Destroyed, false, false, false}),
                         [](const ::testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

// A closed window is deleted by the application, not by itself; one deleted by other hands
// before that is not deleted a second time.
TEST_F(Lifetimes, ClosedWindowIsDeletedOnceByTheApplication)
{
    auto* later = new Plain();
    later->buildAndOpen();
    const fw::WindowGuard laterGuard(later);
    later->Close();
    EXPECT_TRUE(laterGuard.exists()) << "deleted inside Close";
    processEvents();
    EXPECT_FALSE(laterGuard.exists());

    auto* byHand = new Plain();
    byHand->buildAndOpen();
    const fw::WindowGuard byHandGuard(byHand);
    byHand->Close();
    delete byHand;
    EXPECT_EQ(fw::Kept::count(), 0u);
    processEvents();
    fw::Kept::endAll();
    EXPECT_FALSE(byHandGuard.exists());
}

namespace {

// How an object is handed to Kept: as its only owner, or as one reference of a shared object.
enum class Hold { Adopt, Share };

struct SecondHolderCase {
    const char* name;
    Hold first;
    Hold second;
};

class SecondHolderCases : public ::testing::TestWithParam<SecondHolderCase> { };

// Hands the object at `object` to Kept the given way; `shared` is the shared owner a Share uses.
void holdAs(Hold how, Tracked* object, const std::shared_ptr<Tracked>& shared)
{
    if (how == Hold::Adopt)
        fw::Kept::adopt(std::unique_ptr<Tracked>(object));
    else
        fw::Kept::share(shared);
}

} // namespace

// A second holder of an address Kept already holds is a programming error: dropping it would
// end the object under the first holder (adopt would hand back a freed pointer). The program
// stops at once, in every build.
TEST_P(SecondHolderCases, StopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SecondHolderCase& c = GetParam();
    EXPECT_DEATH(
        {
            int ends = 0;
            auto* object = new Tracked(&ends);
            // a shared owner of the same object, for the holds that share
            const std::shared_ptr<Tracked> shared(object, [](Tracked*) {});
            holdAs(c.first, object, shared);
            holdAs(c.second, object, shared);
        },
        "held already");
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, SecondHolderCases,
                         ::testing::Values(SecondHolderCase{"AdoptedTwice", Hold::Adopt, Hold::Adopt},
                                           SecondHolderCase{"AdoptedThenShared", Hold::Adopt, Hold::Share},
                                           SecondHolderCase{"SharedThenAdopted", Hold::Share, Hold::Adopt},
                                           SecondHolderCase{"SharedTwice", Hold::Share, Hold::Share}),
                         [](const ::testing::TestParamInfo<SecondHolderCase>& info) { return info.param.name; });
