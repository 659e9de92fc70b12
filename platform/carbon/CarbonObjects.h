#pragma once

// Internals of the Carbon stand-in, shared by its units; the program never includes this.

#include "carbon/CarbonCore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace fw {
class Window;
}

namespace carbon::detail {

// Every OS object lives in one table under a reference that is never reused.
struct Object {
    virtual ~Object() = default;
    int retainCount = 1;
    bool immortal = false;
    // An instance of an HIObject class: when the application ends, the OS destroys it (finalize,
    // so its class hears the destruct event), whoever still holds it.
    bool destroyedAtEnd = false;
    EventTargetRef target = 0; // made on first use
    // Runs when the last reference goes, before the object leaves the table.
    virtual void finalize() { }
    // The OS's own handling at the end of the object's handler chain.
    virtual OSStatus defaultHandler(EventRef) { return eventNotHandledErr; }
};

Ref insert(std::unique_ptr<Object> object);
Object* lookup(Ref ref);
template <class T> T* as(Ref ref) { return dynamic_cast<T*>(lookup(ref)); }
// Takes the object out of the table at once, whatever its count (its target too).
void destroy(Ref ref);
// The reference of an object already in the table; 0 when it is not there.
Ref refOf(const Object* object);
// Destroys every object marked destroyedAtEnd, oldest first: the application's end.
void destroyAtEnd();
// The event target of an object, made on first use; 0 for a stale reference.
EventTargetRef targetOf(Ref object);

struct StringObject : Object {
    std::string text;
};

struct EventParam {
    EventParamType type = 0;
    std::vector<unsigned char> data;
};

struct EventObject : Object {
    OSType eventClass = 0;
    UInt32 kind = 0;
    EventTime time = 0;
    std::vector<std::pair<EventParamName, EventParam>> params;
};

// Makes an event, lets fill set its parameters, sends it to target, lets read look at the
// parameters the handlers left, releases it and returns the handlers' answer.
OSStatus sendEvent(EventTargetRef target, OSType eventClass, UInt32 kind,
                   const std::function<void(EventRef)>& fill = {}, const std::function<void(EventRef)>& read = {});
// Typed shortcuts for stand-in code.
template <class T> void setParam(EventRef event, const char (&name)[5], const char (&type)[5], const T& value)
{
    SetEventParameter(event, fourCC(name), fourCC(type), sizeof(T), &value);
}
template <class T> bool getParam(EventRef event, const char (&name)[5], const char (&type)[5], T& value)
{
    return GetEventParameter(event, fourCC(name), fourCC(type), nullptr, sizeof(T), nullptr, &value) == noErr;
}

// Registers a stand-in function under the Carbon library names (or the system library).
void registerCarbonFunction(const char* name, fw::Declares::Entry entry);
void registerSystemFunction(const char* name, fw::Declares::Entry entry);
#define CARBON_REGISTER(name)                                                                                          \
    ::carbon::detail::registerCarbonFunction(#name, reinterpret_cast<::fw::Declares::Entry>(&::carbon::name))

// Each unit registers its own functions; the core calls them all once, at load.
void registerCoreFunctions();
void registerWindowFunctions();
void registerChromeFunctions();
void registerMenuFunctions();
void registerWindowCommandFunctions();
void registerToolboxFunctions();

// Windows: the framework window behind a reference, null when it is gone.
fw::Window* liveWindow(WindowRef ref);

// Menus: the QMenu behind a menu reference, null when it is gone.
QMenu* menuWidget(MenuRef menu);

} // namespace carbon::detail
