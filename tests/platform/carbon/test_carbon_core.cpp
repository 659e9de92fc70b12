/*
 * Exercises the core of a Carbon emulation layer: handler chains on event targets, typed event
 * parameters, reference-counted CF strings, function lookup by library name, and forced statuses.
 * The handlers below append to the shared g_calls vector, and the tests compare that vector to an
 * expected sequence to prove which handlers ran and in what order. The fixture clears the record
 * before each test. After each test it drops forced statuses and restores removed functions, so a
 * failing test cannot leave a seam altered for the next one.
 */
#include "carbon/Carbon.h"
#include "carbon/CarbonObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace carbon;

namespace {

// Calls in the order they ran. Only the fixture's SetUp clears it, so TEST cases that are not
// fixture tests must not rely on it being empty.
std::vector<std::string> g_calls;

// Logs "A:" followed by userData read as an integer, so installing it with 42 records "A:42". It
// then forwards with CallNextEventHandler, so older handlers and the object's default handler
// still run and their status becomes this handler's result.
OSStatus recordA(EventHandlerCallRef next, EventRef event, void* userData)
{
    g_calls.push_back("A:" + std::to_string(reinterpret_cast<intptr_t>(userData)));
    return CallNextEventHandler(next, event);
}

// Answers noErr without calling the next handler, so no older handler and no default handling runs
// after it.
OSStatus recordB(EventHandlerCallRef, EventRef, void*)
{
    g_calls.push_back("B");
    return noErr;
}

// Records and forwards, so its status is whatever the rest of the chain returns.
OSStatus passOn(EventHandlerCallRef next, EventRef event, void*)
{
    g_calls.push_back("pass");
    return CallNextEventHandler(next, event);
}

// An object with a default handler of its own, as the OS's classes have.
struct Widget : detail::Object {
    // Reached after the last installed handler forwards. Returning noErr is what makes sendEvent
    // report the event as handled.
    OSStatus defaultHandler(EventRef) override
    {
        g_calls.push_back("default");
        return noErr;
    }
};

class CarbonCoreTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    // Undoes both seams even when an assertion ended the test early, so a forced status or a
    // removed function never leaks into later tests.
    void TearDown() override
    {
        seams::clearForcedStatuses();
        fw::Declares::restoreFunctions();
    }
};

} // namespace

TEST(FourCharCode, FirstCharacterIsMostSignificant)
{
    // Each expected constant has the code of the string's first character in its highest byte and
    // the last character's code in its lowest byte.
    EXPECT_EQ(fourCC("hiob"), 0x68696F62u);
    EXPECT_EQ(fourCC("menu"), 0x6D656E75u);
    EXPECT_EQ(fourCC("mini"), 0x6D696E69u);
}

TEST_F(CarbonCoreTest, HandlersRunNewestFirstAndChainToTheObjectsOwnHandling)
{
    // detail::insert takes ownership of the Widget and hands back its reference. The test ends it
    // with detail::destroy.
    const Ref object = detail::insert(std::make_unique<Widget>());
    const EventTargetRef target = HIObjectGetEventTarget(object);
    ASSERT_NE(target, 0u);
    const EventTypeSpec spec{fourCC("cntl"), 7};
    // passOn is installed before recordA. Handlers run newest first, so recordA runs, then passOn,
    // then Widget::defaultHandler.
    ASSERT_EQ(InstallEventHandler(target, NewEventHandlerUPP(passOn), 1, &spec, nullptr, nullptr), noErr);
    ASSERT_EQ(InstallEventHandler(target, NewEventHandlerUPP(recordA), 1, &spec, reinterpret_cast<void*>(42), nullptr),
              noErr);

    EXPECT_EQ(detail::sendEvent(target, fourCC("cntl"), 7), noErr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:42", "pass", "default"}));

    // another kind of the same class reaches no handler: the object's own handling only
    g_calls.clear();
    // The spec only names kind 7, so kind 105 skips both handlers. The default handler answers
    // alone, and its noErr is the result.
    EXPECT_EQ(detail::sendEvent(target, fourCC("cntl"), 105), noErr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"default"}));
    detail::destroy(object);
}

TEST_F(CarbonCoreTest, AHandlerThatAnswersStopsTheChainAndTheEndOfTheChainIsNotHandled)
{
    const EventTargetRef app = GetApplicationEventTarget();
    const EventTypeSpec spec{fourCC("menu"), 8};
    EventHandlerRef first = 0;
    // recordB is installed first, so it sits at the old end of the chain and runs after passOn.
    ASSERT_EQ(InstallEventHandler(app, recordB, 1, &spec, nullptr, &first), noErr);
    EventHandlerRef second = 0;
    ASSERT_EQ(InstallEventHandler(app, passOn, 1, &spec, nullptr, &second), noErr);

    // passOn forwards to recordB, which answers noErr and stops the chain.
    EXPECT_EQ(detail::sendEvent(app, fourCC("menu"), 8), noErr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"pass", "B"}));

    g_calls.clear();
    RemoveEventHandler(first);
    // With recordB gone, passOn forwards off the end of the application target's chain. Nothing
    // answers there, so the status is eventNotHandledErr.
    EXPECT_EQ(detail::sendEvent(app, fourCC("menu"), 8), eventNotHandledErr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"pass"}));
    RemoveEventHandler(second);
}

TEST_F(CarbonCoreTest, ParametersKeepTheirTypeAndSize)
{
    EventRef event = 0;
    ASSERT_EQ(CreateEvent(0, fourCC("hiob"), 2, GetCurrentEventTime(), 0, &event), noErr);
    const UInt32 hash = 0xCAFEu;
    // The parameter is stored with type "magn" and the four bytes of hash.
    ASSERT_EQ(SetEventParameter(event, fourCC("HssH"), fourCC("magn"), sizeof hash, &hash), noErr);

    UInt32 back = 0;
    ByteCount size = 0;
    EventParamType type = 0;
    // Asking for the stored type returns the value, its actual byte size and its type through the
    // optional outputs.
    EXPECT_EQ(GetEventParameter(event, fourCC("HssH"), fourCC("magn"), &type, sizeof back, &size, &back), noErr);
    EXPECT_EQ(back, hash);
    EXPECT_EQ(size, sizeof hash);
    EXPECT_EQ(type, fourCC("magn"));
    // A different requested type is not converted and gives errAECoercionFail. A missing name
    // gives eventParameterNotFoundErr even with typeWildCard.
    EXPECT_EQ(GetEventParameter(event, fourCC("HssH"), fourCC("cfst"), nullptr, 4, nullptr, &back), errAECoercionFail);
    EXPECT_EQ(GetEventParameter(event, fourCC("none"), typeWildCard, nullptr, 4, nullptr, &back),
              eventParameterNotFoundErr);
    EXPECT_EQ(GetEventClass(event), fourCC("hiob"));
    EXPECT_EQ(GetEventKind(event), 2u);
    ReleaseEvent(event);

    // a released event is a stale reference: a status, no crash
    EXPECT_EQ(GetEventParameter(event, fourCC("HssH"), fourCC("magn"), nullptr, 4, nullptr, &back), paramErr);
    // A stale event reads as class 0 instead of failing.
    EXPECT_EQ(GetEventClass(event), 0u);
}

TEST_F(CarbonCoreTest, StringsRoundTripAndReleaseAtTheLastReference)
{
    // The live-object count taken here is compared at the end to prove the string was freed.
    const int before = seams::liveObjects();
    const CFStringRef s = makeCFString("Fenêtre");
    EXPECT_EQ(textOf(s), "Fenêtre");
    // The length counts the accented letter as one character, even though UTF-8 needs more bytes
    // for it. The 32-byte buffer holds the whole encoding.
    EXPECT_EQ(CFStringGetLength(s), 7);
    char buffer[32];
    EXPECT_TRUE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_EQ(std::string(buffer), "Fenêtre");
    // Four bytes cannot hold the encoded text plus its terminator, so the copy fails.
    EXPECT_FALSE(CFStringGetCString(s, buffer, 4, kCFStringEncodingUTF8)); // too small
    // A retain followed by a release leaves the single count from makeCFString. The next release
    // frees the string, and textOf then reads it as empty.
    CFRetain(s);
    CFRelease(s);
    EXPECT_EQ(textOf(s), "Fenêtre");
    CFRelease(s);
    EXPECT_EQ(textOf(s), "");
    EXPECT_EQ(seams::liveObjects(), before);
    CFRelease(s); // a second release of a gone object does nothing

    // CFSTR returns the same reference for the same literal, and a release does not free it. It
    // stays readable after CFRelease.
    EXPECT_EQ(CFSTR("com.example"), CFSTR("com.example"));
    CFRelease(CFSTR("com.example"));
    EXPECT_EQ(textOf(CFSTR("com.example")), "com.example");
}

TEST_F(CarbonCoreTest, FunctionsAreFoundByNameInTheCarbonLibrariesOnly)
{
    // The bundle name, the full path and the bare name all resolve to the same library.
    for (const char* library : {"carbon.framework", "/System/Library/Frameworks/carbon.framework/Carbon", "carbon"})
        EXPECT_TRUE(fw::System::IsFunctionAvailable("InstallEventHandler", library)) << library;
    EXPECT_FALSE(fw::System::IsFunctionAvailable("InstallEventHandler", "System.framework"));
    EXPECT_FALSE(fw::System::IsFunctionAvailable("NoSuchFunction", "carbon.framework"));

    // CARBON_SOFT resolves the function by name at run time and gives back something callable with
    // the function's own signature.
    auto create = CARBON_SOFT("carbon.framework", CreateEvent);
    EventRef event = 0;
    EXPECT_EQ(create(0, 1, 2, 0, 0, &event), noErr);
    ReleaseEvent(event);

    // removeFunction hides the name from both IsFunctionAvailable and CARBON_SOFT until
    // restoreFunctions runs. CARBON_SOFT then throws, and the exception names both the function
    // and the library.
    fw::Declares::removeFunction("CreateEvent");
    EXPECT_FALSE(fw::System::IsFunctionAvailable("CreateEvent", "carbon.framework"));
    try {
        CARBON_SOFT("carbon.framework", CreateEvent);
        FAIL() << "no exception";
    } catch (const fw::FunctionNotFoundException& e) {
        EXPECT_EQ(e.function(), "CreateEvent");
        EXPECT_EQ(e.library(), "carbon.framework");
    }
    fw::Declares::restoreFunctions();
    EXPECT_TRUE(fw::System::IsFunctionAvailable("CreateEvent", "carbon.framework"));
}

TEST_F(CarbonCoreTest, AForcedStatusIsAnsweredWithoutDoingAnything)
{
    // A forced status is returned before any work is done, so the output event stays 0. Clearing
    // the forced status restores normal creation.
    seams::forceStatus("CreateEvent", -108);
    EventRef event = 0;
    EXPECT_EQ(CreateEvent(0, 1, 2, 0, 0, &event), -108);
    EXPECT_EQ(event, 0u);
    seams::clearForcedStatuses();
    EXPECT_EQ(CreateEvent(0, 1, 2, 0, 0, &event), noErr);
    ReleaseEvent(event);
}
