#pragma once

#include "carbon/CarbonTypes.h"

#include "framework/Declares.h"

#include <optional>
#include <string>

// Core Foundation strings, the event model and the object table of the Carbon stand-in.
namespace carbon {

// Puts every stand-in function in the declares table, where the program looks them up by name;
// called once as the program starts, before its first call.
void registerFunctions();

using CFStringEncoding = UInt32;
constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* text, CFStringEncoding encoding);
bool CFStringGetCString(CFStringRef string, char* buffer, SInt32 bufferSize, CFStringEncoding encoding);
SInt32 CFStringGetLength(CFStringRef string);
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
SInt32 CFGetRetainCount(CFTypeRef object);

// A constant string that is never released (as the CFSTR macro gives).
CFStringRef CFSTR(const char* text);
// The framework's conversions between its strings and CFStrings; "" for a stale reference.
std::string textOf(CFStringRef string);
CFStringRef makeCFString(const std::string& text);
// The text of a CFString handed over by a call, which is then released.
std::string takeText(CFStringRef string);

// A CFString made for one scope and released when it ends, whatever happens on the way.
class CFText {
public:
    explicit CFText(const std::string& text)
        : m_ref(makeCFString(text))
    { }
    ~CFText() { CFRelease(m_ref); }
    CFText(const CFText&) = delete;
    CFText& operator=(const CFText&) = delete;
    CFStringRef get() const { return m_ref; }

private:
    CFStringRef m_ref;
};

using EventHandlerProcPtr = OSStatus (*)(EventHandlerCallRef nextHandler, EventRef event, void* userData);
using EventHandlerUPP = EventHandlerProcPtr;

constexpr EventParamName kEventParamDirectObject = fourCC("----");
constexpr EventParamType typeWildCard = fourCC("****");

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc);
void DisposeEventHandlerUPP(EventHandlerUPP upp);

OSStatus CreateEvent(CFAllocatorRef alloc, OSType eventClass, UInt32 kind, EventTime when, UInt32 attributes,
                     EventRef* outEvent);
EventRef RetainEvent(EventRef event);
void ReleaseEvent(EventRef event);
OSType GetEventClass(EventRef event);
UInt32 GetEventKind(EventRef event);
EventTime GetCurrentEventTime();
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, ByteCount bufferSize, ByteCount* outActualSize,
                           void* outData);
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size, const void* data);

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef handler);
OSStatus CallNextEventHandler(EventHandlerCallRef nextHandler, EventRef event);
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);
EventTargetRef GetApplicationEventTarget();
// The event target of any object that receives events (views, menus, toolbar items, windows).
EventTargetRef HIObjectGetEventTarget(HIObjectRef object);

// Looks a Carbon function up by name in a library at the moment of the call, as the
// program's declares do; raises fw::FunctionNotFoundException when it is not there.
#define CARBON_SOFT(library, name)                                                                                     \
    (reinterpret_cast<decltype(&::carbon::name)>(::fw::Declares::require(#name, library)))

namespace seams {
// Makes a function answer the status without doing anything, until cleared.
void forceStatus(const std::string& function, OSStatus status);
void clearForcedStatuses();
// Number of live objects in the table (leak checks).
int liveObjects();
} // namespace seams

namespace detail {
std::optional<OSStatus> forcedStatus(const char* function);
} // namespace detail

// First line of every stand-in call that returns a status: the test seam.
#define CARBON_STATUS_SEAM()                                                                                           \
    if (auto forced_ = ::carbon::detail::forcedStatus(__func__))                                                       \
    return *forced_

} // namespace carbon
