/*
 * Keeps every Carbon-style object in one table keyed by integer references handed out by a counter
 * that only grows, so a ref whose object is gone stays stale instead of naming a newer object.
 * CFStrings, events, event targets and installed handlers are all rows in it. CFRetain and
 * CFRelease count holds, and at zero the object is finalized and destroyed; destroying an object
 * also destroys its event target and that target's handlers. SendEventToEventTarget copies the
 * target's matching handlers, newest first, into a CallFrame row and runs it through runFrom.
 * CallNextEventHandler resumes that same frame, and the owning object's defaultHandler answers
 * last. registerFunctions must run before the program's first call, and it installs destroyAtEnd
 * as an application end hook.
 */
#include "carbon/CarbonObjects.h"

#include "framework/Application.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace carbon {

namespace detail {

namespace {

// The table owns every object. next starts at 1, so ref 0 never names an object and lookup treats
// it as null.
struct Table {
    std::unordered_map<Ref, std::unique_ptr<Object>> objects;
    Ref next = 1;
};
Table& table()
{
    static Table t;
    return t;
}

// Function name to the status that function is made to return, read through forcedStatus by
// CARBON_STATUS_SEAM.
std::map<std::string, OSStatus>& forced()
{
    static std::map<std::string, OSStatus> m;
    return m;
}

// One installed handler. It is copied by value into its target's list and into each dispatch
// frame, so removing it from the target does not shorten a chain that is already running.
struct Handler {
    EventHandlerRef ref = 0;
    EventHandlerUPP proc = nullptr;
    std::vector<EventTypeSpec> types;
    void* userData = nullptr;
    // An exact match on class and kind against any listed pair; a handler installed with no types
    // accepts no event.
    bool accepts(OSType cls, UInt32 kind) const
    {
        return std::any_of(types.begin(), types.end(),
                           [&](const EventTypeSpec& t) { return t.eventClass == cls && t.eventKind == kind; });
    }
};

// The event target of owner, made lazily by targetOf. It is immortal, so CFRelease never frees it;
// it goes only when destroy removes its owner.
struct TargetObject : Object {
    Ref owner = 0;
    std::vector<Handler> handlers; // newest first, as the OS calls them
};

// The row behind an EventHandlerRef; it remembers its target so RemoveEventHandler can find the
// list that holds the handler.
struct HandlerObject : Object {
    EventTargetRef target = 0;
};

// One dispatch of one event: the chain still to run.
struct CallFrame : Object {
    // ownerDone makes the owner's default handler run at most once per dispatch, even when several
    // handlers call on past the end of the chain.
    std::vector<Handler> chain;
    size_t next = 0;
    Ref owner = 0;
    bool ownerDone = false;
};

// Carries no data; it exists only to own the application event target.
struct ApplicationObject : Object { };

OSStatus runFrom(EventHandlerCallRef frameRef, EventRef event)
{
    // A handler that answers "not handled" passes the event on, as one that calls the next
    // handler does; a nested call may already have run the rest of the chain.
    for (;;) {
        // The frame is fetched again on every pass because a handler may have run nested calls on
        // it. Example: with chain [A,B], A returns not-handled so B runs. B calls
        // CallNextEventHandler, the nested run finds the chain empty and runs the owner's default
        // handler. If B then returns not-handled, this loop sees ownerDone and returns
        // eventNotHandledErr without running the default a second time.
        auto* frame = as<CallFrame>(frameRef);
        if (!frame)
            return paramErr;
        if (frame->next < frame->chain.size()) {
            // next is advanced before the call, so a CallNextEventHandler made inside h starts at
            // the handler after it.
            const Handler h = frame->chain[frame->next++];
            const OSStatus status = h.proc(frameRef, event, h.userData);
            if (status != eventNotHandledErr)
                return status;
            continue;
        }
        if (frame->ownerDone)
            return eventNotHandledErr;
        frame->ownerDone = true;
        if (Object* owner = lookup(frame->owner))
            return owner->defaultHandler(event);
        return eventNotHandledErr;
    }
}

} // namespace

// Takes ownership of the object and gives it a ref that has never been used before.
Ref insert(std::unique_ptr<Object> object)
{
    Table& t = table();
    const Ref ref = t.next++;
    t.objects.emplace(ref, std::move(object));
    return ref;
}

// Both 0 and refs of destroyed objects give null.
Object* lookup(Ref ref)
{
    if (ref == 0)
        return nullptr;
    auto& objects = table().objects;
    auto it = objects.find(ref);
    return it == objects.end() ? nullptr : it->second.get();
}

// A linear scan over the whole table; gives 0 for an object not in the table.
Ref refOf(const Object* object)
{
    for (const auto& [ref, o] : table().objects) {
        if (o.get() == object)
            return ref;
    }
    return 0;
}

void destroy(Ref ref)
{
    auto& objects = table().objects;
    auto it = objects.find(ref);
    if (it == objects.end())
        return;
    // The object is moved out and erased before recursing, so the nested destroys cannot touch
    // this entry. It is deleted only when this function returns. Note that destroy does not call
    // finalize.
    std::unique_ptr<Object> gone = std::move(it->second);
    objects.erase(it);
    if (gone->target)
        destroy(gone->target);
    // handlers go with their target
    if (auto* t = dynamic_cast<TargetObject*>(gone.get())) {
        for (const Handler& h : t->handlers)
            destroy(h.ref);
    }
}

// Ends only the objects marked destroyedAtEnd, finalizing each and ignoring retain counts and
// immortality.
void destroyAtEnd()
{
    std::vector<Ref> refs;
    for (const auto& [ref, o] : table().objects) {
        if (o->destroyedAtEnd)
            refs.push_back(ref);
    }
    // Iteration order of the unordered map is unspecified; sorting by ref ends objects in the
    // order they were created.
    std::sort(refs.begin(), refs.end());
    for (const Ref ref : refs) {
        // a class's destruct handler may have released others already
        if (Object* o = lookup(ref)) {
            o->finalize();
            destroy(ref);
        }
    }
}

EventTargetRef targetOf(Ref object)
{
    Object* o = lookup(object);
    if (!o)
        return 0;
    // The target is made on first request, and made again if the earlier target row is gone. An
    // unknown object gets 0.
    if (!lookup(o->target)) {
        auto t = std::make_unique<TargetObject>();
        t->owner = object;
        t->immortal = true;
        o->target = insert(std::move(t));
    }
    return o->target;
}

// fill sets parameters before the send and read inspects the event after the handlers have run. A
// failed CreateEvent, including a forced status, is reported as memFullErr.
OSStatus sendEvent(EventTargetRef target, OSType eventClass, UInt32 kind, const std::function<void(EventRef)>& fill,
                   const std::function<void(EventRef)>& read)
{
    EventRef event = 0;
    if (CreateEvent(0, eventClass, kind, GetCurrentEventTime(), 0, &event) != noErr)
        return memFullErr;
    if (fill)
        fill(event);
    const OSStatus status = SendEventToEventTarget(event, target);
    if (read)
        read(event);
    ReleaseEvent(event);
    return status;
}

std::optional<OSStatus> forcedStatus(const char* function)
{
    auto& m = forced();
    // The common case, with nothing forced, answers without a lookup. The key is whatever __func__
    // gives in the calling function.
    if (m.empty())
        return std::nullopt;
    auto it = m.find(function);
    if (it == m.end())
        return std::nullopt;
    return it->second;
}

void registerCarbonFunction(const char* name, fw::Declares::Entry entry)
{
    // The same entry goes under every library in kCarbonLibraries, so a lookup through any of them
    // finds it.
    for (const char* library : kCarbonLibraries)
        fw::Declares::registerFunction(library, name, entry);
}

void registerSystemFunction(const char* name, fw::Declares::Entry entry)
{
    fw::Declares::registerFunction(kSystemLibrary, name, entry);
}

void registerCoreFunctions()
{
    CARBON_REGISTER(CFStringCreateWithCString);
    CARBON_REGISTER(CFStringGetCString);
    CARBON_REGISTER(CFStringGetLength);
    CARBON_REGISTER(CFRetain);
    CARBON_REGISTER(CFRelease);
    CARBON_REGISTER(NewEventHandlerUPP);
    CARBON_REGISTER(DisposeEventHandlerUPP);
    CARBON_REGISTER(CreateEvent);
    CARBON_REGISTER(RetainEvent);
    CARBON_REGISTER(ReleaseEvent);
    CARBON_REGISTER(GetEventClass);
    CARBON_REGISTER(GetEventKind);
    CARBON_REGISTER(GetCurrentEventTime);
    CARBON_REGISTER(GetEventParameter);
    CARBON_REGISTER(SetEventParameter);
    CARBON_REGISTER(InstallEventHandler);
    CARBON_REGISTER(RemoveEventHandler);
    CARBON_REGISTER(CallNextEventHandler);
    CARBON_REGISTER(SendEventToEventTarget);
    CARBON_REGISTER(GetApplicationEventTarget);
    CARBON_REGISTER(HIObjectGetEventTarget);
}

} // namespace detail

using namespace detail;

void registerFunctions()
{
    // Later calls do nothing, so the end hook and the registrations are added only once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // the OS's objects go with the application; at the process's exit the classes' own
    // registries may be gone before the table, so no event could safely reach them then
    fw::Application::addEndHook(destroyAtEnd);
    registerCoreFunctions();
    registerWindowFunctions();
    registerChromeFunctions();
    registerMenuFunctions();
    registerWindowCommandFunctions();
    registerToolboxFunctions();
}

// A new string row owned by the table; the caller ends it with CFRelease.
CFStringRef makeCFString(const std::string& text)
{
    auto s = std::make_unique<StringObject>();
    s->text = text;
    return insert(std::move(s));
}

std::string textOf(CFStringRef string)
{
    auto* s = as<StringObject>(string);
    return s ? s->text : std::string();
}

std::string takeText(CFStringRef string)
{
    // The text is copied out before the release can destroy the row.
    std::string text = textOf(string);
    CFRelease(string);
    return text;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding)
{
    // A null pointer gives ref 0, not an empty string. The encoding is ignored and the bytes are
    // stored as given.
    if (!text)
        return 0;
    return makeCFString(text);
}

bool CFStringGetCString(CFStringRef string, char* buffer, SInt32 bufferSize, CFStringEncoding encoding)
{
    auto* s = as<StringObject>(string);
    // Either the whole string or nothing is copied. For example, "abc" needs a bufferSize of at
    // least 4 for its terminator; with 3 the call returns false and leaves the buffer untouched.
    if (!s || !buffer || bufferSize <= 0)
        return false;
    std::string text = s->text;
    if (encoding == kCFStringEncodingMacRoman) {
        // only the ASCII part is shared with UTF-8; the rest cannot be converted
        for (char c : text) {
            if (static_cast<unsigned char>(c) > 0x7f)
                return false;
        }
    }
    if (static_cast<SInt32>(text.size()) + 1 > bufferSize)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

SInt32 CFStringGetLength(CFStringRef string)
{
    auto* s = as<StringObject>(string);
    // Counts UTF-16 units through QString rather than stored bytes: "é", stored as two UTF-8
    // bytes, has length 1.
    return s ? static_cast<SInt32>(QString::fromStdString(s->text).size()) : 0;
}

CFStringRef CFSTR(const char* text)
{
    static std::map<std::string, CFStringRef> constants;
    // A null pointer is cached under "". A cached row that has since been destroyed is replaced by
    // a fresh one.
    const std::string key = text ? text : "";
    auto it = constants.find(key);
    if (it != constants.end() && lookup(it->second))
        return it->second;
    const CFStringRef ref = makeCFString(key);
    lookup(ref)->immortal = true;
    constants[key] = ref;
    return ref;
}

CFTypeRef CFRetain(CFTypeRef object)
{
    if (Object* o = lookup(object))
        ++o->retainCount;
    return object;
}

void CFRelease(CFTypeRef object)
{
    Object* o = lookup(object);
    // Stale refs and immortal objects are ignored. At zero, finalize runs while the object is
    // still in the table, so it can release what it holds before destroy removes it.
    if (!o || o->immortal)
        return;
    if (--o->retainCount > 0)
        return;
    o->finalize();
    destroy(object);
}

SInt32 CFGetRetainCount(CFTypeRef object)
{
    Object* o = lookup(object);
    return o ? o->retainCount : 0;
}

// The UPP is the procedure pointer itself, so disposing of it has nothing to free.
EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
void DisposeEventHandlerUPP(EventHandlerUPP) { }

OSStatus CreateEvent(CFAllocatorRef, OSType eventClass, UInt32 kind, EventTime when, UInt32, EventRef* outEvent)
{
    CARBON_STATUS_SEAM();
    if (!outEvent)
        return paramErr;
    // The allocator and the attributes are ignored.
    auto e = std::make_unique<EventObject>();
    e->eventClass = eventClass;
    e->kind = kind;
    e->time = when;
    *outEvent = insert(std::move(e));
    return noErr;
}

EventRef RetainEvent(EventRef event) { return CFRetain(event); }
void ReleaseEvent(EventRef event)
{
    // Only a ref that names an event is released, so a wrong ref cannot drop some other object's
    // count.
    if (as<EventObject>(event))
        CFRelease(event);
}

OSType GetEventClass(EventRef event)
{
    auto* e = as<EventObject>(event);
    return e ? e->eventClass : 0;
}

UInt32 GetEventKind(EventRef event)
{
    auto* e = as<EventObject>(event);
    return e ? e->kind : 0;
}

EventTime GetCurrentEventTime()
{
    // The clock starts on the first call, so times are seconds since then and the first event's
    // time is close to 0.
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, ByteCount bufferSize, ByteCount* outActualSize, void* outData)
{
    CARBON_STATUS_SEAM();
    auto* e = as<EventObject>(event);
    if (!e)
        return paramErr;
    auto it = std::find_if(e->params.begin(), e->params.end(), [&](const auto& p) { return p.first == name; });
    if (it == e->params.end())
        return eventParameterNotFoundErr;
    const EventParam& p = it->second;
    // There is no coercion: the type must match exactly unless typeWildCard is asked for.
    if (desiredType != typeWildCard && desiredType != p.type)
        return errAECoercionFail;
    if (outActualType)
        *outActualType = p.type;
    // The full size is reported even when the copy is cut short. An 8-byte parameter read with
    // bufferSize 4 copies 4 bytes and reports 8.
    if (outActualSize)
        *outActualSize = static_cast<ByteCount>(p.data.size());
    if (outData)
        std::memcpy(outData, p.data.data(), std::min<size_t>(bufferSize, p.data.size()));
    return noErr;
}

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size, const void* data)
{
    CARBON_STATUS_SEAM();
    auto* e = as<EventObject>(event);
    // Size 0 with null data is allowed and stores an empty parameter.
    if (!e || (size && !data))
        return paramErr;
    EventParam p;
    p.type = type;
    p.data.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    // Setting a name that is already present replaces that parameter in place, keeping the order
    // of the others.
    auto it = std::find_if(e->params.begin(), e->params.end(), [&](const auto& q) { return q.first == name; });
    if (it == e->params.end())
        e->params.emplace_back(name, std::move(p));
    else
        it->second = std::move(p);
    return noErr;
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef)
{
    CARBON_STATUS_SEAM();
    // Only target rows take handlers, so an object's handlers must go on the target that
    // HIObjectGetEventTarget or GetApplicationEventTarget returns.
    auto* t = as<TargetObject>(target);
    if (!t || !handler || (numTypes && !list))
        return paramErr;
    Handler h;
    h.proc = handler;
    h.types.assign(list, list + numTypes);
    h.userData = userData;
    auto ho = std::make_unique<HandlerObject>();
    ho->target = target;
    h.ref = insert(std::move(ho));
    // Placed at the front so that the newest handler runs first.
    t->handlers.insert(t->handlers.begin(), h);
    if (outRef)
        *outRef = h.ref;
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler)
{
    auto* ho = as<HandlerObject>(handler);
    if (!ho)
        return paramErr;
    // The handler leaves the target's list before its row is destroyed. A dispatch already under
    // way keeps its own copy and can still call it.
    if (auto* t = as<TargetObject>(ho->target)) {
        t->handlers.erase(
            std::remove_if(t->handlers.begin(), t->handlers.end(), [&](const Handler& h) { return h.ref == handler; }),
            t->handlers.end());
    }
    destroy(handler);
    return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef nextHandler, EventRef event)
{
    CARBON_STATUS_SEAM();
    // nextHandler is the frame ref that runFrom passed to the calling handler.
    return runFrom(nextHandler, event);
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target)
{
    CARBON_STATUS_SEAM();
    auto* e = as<EventObject>(event);
    auto* t = as<TargetObject>(target);
    if (!e || !t)
        return paramErr;
    auto frame = std::make_unique<CallFrame>();
    frame->owner = t->owner;
    // The chain is fixed here; handlers installed during the dispatch do not join it.
    for (const Handler& h : t->handlers) {
        if (h.accepts(e->eventClass, e->kind))
            frame->chain.push_back(h);
    }
    RetainEvent(event); // a handler may release the caller's reference
    const Ref frameRef = insert(std::move(frame));
    const OSStatus status = runFrom(frameRef, event);
    // After this, the EventHandlerCallRef that the handlers saw is stale.
    destroy(frameRef);
    ReleaseEvent(event);
    return status;
}

EventTargetRef GetApplicationEventTarget()
{
    static Ref app = 0;
    // The application object is made again if its row is gone; it is immortal, so CFRelease cannot
    // remove it.
    if (!lookup(app)) {
        auto a = std::make_unique<ApplicationObject>();
        a->immortal = true;
        app = insert(std::move(a));
    }
    return targetOf(app);
}

EventTargetRef HIObjectGetEventTarget(HIObjectRef object)
{
    // Rows that are themselves targets, events or strings get no target; any other live object
    // gets one.
    if (!lookup(object) || as<TargetObject>(object) || as<EventObject>(object) || as<StringObject>(object))
        return 0;
    return targetOf(object);
}

namespace seams {
void forceStatus(const std::string& function, OSStatus status) { forced()[function] = status; }
void clearForcedStatuses() { forced().clear(); }
// Counts every row, including immortal targets and CFSTR constants.
int liveObjects() { return static_cast<int>(table().objects.size()); }
} // namespace seams

} // namespace carbon
