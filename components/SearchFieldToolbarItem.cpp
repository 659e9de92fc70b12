/*
 * Builds an OS search field and hosts it as the custom view of a toolbar item whose OS class is
 * registered here once per process, then routes the OS events of the field, the item and the
 * search menu to the object that owns them. Constructor runs its steps in a fixed order: register
 * the subclass, create the field, hook its events, create the item (which enters the object in the
 * registry under its hash), then hook the item's events. The subclass handlers keep a malloc'd
 * record per OS item holding that hash, while the forwarders get the hash itself as their handler
 * data. The properties read and write the OS field or item directly: getters return an empty
 * string, false, zero or null, and setters do nothing, when their OS reference is missing.
 */
#include "components/SearchFieldToolbarItem.h"

#include "components/MacMenu.h"

#include "carbon/Carbon.h"
#include "framework/System.h"
#include "framework/Window.h"

#include <algorithm>
#include <cstring>
#include <string>

using carbon::EventHandlerCallRef;
using carbon::eventNotHandledErr;
using carbon::EventRef;
using carbon::kControlEditTextPart;
using carbon::kHIToolbarItemClassID;
using carbon::noErr;
using carbon::OSStatus;

namespace {

// These are the library names passed to CARBON_SOFT with each function it calls. malloc and free
// are taken from the system library.
constexpr const char* kCarbon = "carbon.framework";
constexpr const char* kSystem = "System.framework";
// The OS class of the items, also the items' identifier.
constexpr const char* kClassID = "com.glimmerFox.SearchFieldToolbarItem";
// The same height is used when the field is created and in both the minimum and maximum sizes
// answered in HandlecarbonEvent, so the three always agree.
constexpr float kFieldHeight = 16;

// Logs under code 1003 with the call's name and status. For example,
// logFailure("SetEventParameter", -50) logs "SetEventParameter failed with error -50.".
void logFailure(const char* call, OSStatus status)
{
    fw::System::Log(1003, std::string(call) + " failed with error " + std::to_string(status) + ".");
}

// Counts up from 1, so each object built gets its own registry key. The record handlers use 0 for
// a record that has no hash.
uint32_t nextHash()
{
    static uint32_t last = 0;
    return ++last;
}

} // namespace

// Class-wide flag, set after the first registration attempt whatever its outcome, so every later
// object skips registration.
bool SearchFieldToolbarItem::IsSearchFieldRegistered = false;

// Creation takes two steps because Constructor calls shared_from_this when it enters the object in
// the registry. That works only once a shared_ptr owns the object; on an object not held by one it
// throws std::bad_weak_ptr.
std::shared_ptr<SearchFieldToolbarItem> SearchFieldToolbarItem::New()
{
    auto item = std::make_shared<SearchFieldToolbarItem>();
    item->Constructor();
    return item;
}

// The hash is fixed at construction. It is the object's registry key and the data handed to each
// forwarder.
SearchFieldToolbarItem::SearchFieldToolbarItem()
    : m_hash(nextHash())
{ }

// The field must exist before its handler is installed and before the item is made, because the
// custom-view handler hands out HISearchField. The item must exist before its handler goes on. The
// widths are reset to 100 here, and a second call returns at once.
void SearchFieldToolbarItem::Constructor()
{
    if (Constructed)
        return;
    MaxWidth = 100;
    MinWidth = 100;
    RegisterHIObjectSubclass();
    HISearchField = CreateSearchField();
    RegistercarbonEventHandler();
    ToolbarItemRef = CreateToolbarItem();
    RegistercarbonEventHandlerForToolbarItem();
    Constructed = true;
}

// A function-local static, so the registry exists before the first object uses it. Entries hold
// shared_ptrs, which keeps each object alive until its OS item's destruct event erases it.
SearchFieldToolbarItem::Dictionary& SearchFieldToolbarItem::ToolbarItems()
{
    static Dictionary items;
    return items;
}

// Registers kClassID as a subclass of the OS toolbar item class.
// HandleSearchFieldToolbarItemCreation receives the four listed event types for every instance.
void SearchFieldToolbarItem::RegisterHIObjectSubclass()
{
    if (IsSearchFieldRegistered)
        return;
    const carbon::EventTypeSpec list[] = {
        {OSTypeToUInt("hiob"), 1}, {OSTypeToUInt("hiob"), 2}, {OSTypeToUInt("hiob"), 3}, {OSTypeToUInt("tbit"), 6}};
    const carbon::EventHandlerUPP upp =
        CARBON_SOFT(kCarbon, NewEventHandlerUPP)(&SearchFieldToolbarItem::HandleSearchFieldToolbarItemCreation);
    const carbon::CFText classID(kClassID);
    const carbon::CFText baseClassID(kHIToolbarItemClassID);
    CARBON_SOFT(kCarbon, HIObjectRegisterSubclass)
    (classID.get(), baseClassID.get(), 0, upp, sizeof list / sizeof list[0], list, nullptr, nullptr);
    // a refused registration is not tried again
    IsSearchFieldRegistered = true;
}

// Creates the field zero wide and kFieldHeight high, with an initial descriptive text. A failure
// is logged and yields 0, which every accessor of the field checks.
carbon::HIViewRef SearchFieldToolbarItem::CreateSearchField()
{
    const carbon::HIRect bounds{{0, 0}, {0, kFieldHeight}};
    const carbon::CFText text("Descriptive Text");
    carbon::HIViewRef field = 0;
    const OSStatus status = CARBON_SOFT(kCarbon, HISearchFieldCreate)(&bounds, 0, 0, text.get(), &field);
    if (status != noErr) {
        logFailure("HISearchFieldCreate", status);
        return 0;
    }
    return field;
}

// Builds the creation event for HIObjectCreate by hand: the identifier kClassID, the attributes
// and this object's hash go in as parameters, and the initialize handler reads the hash back.
// Failures to set a parameter are only logged. A failed event creation or object creation returns
// 0, and the event is released once HIObjectCreate has run.
carbon::HIToolbarItemRef SearchFieldToolbarItem::CreateToolbarItem()
{
    EventRef event = 0;
    OSStatus status = CARBON_SOFT(kCarbon, CreateEvent)(0, OSTypeToUInt("hiob"), 2,
                                                        CARBON_SOFT(kCarbon, GetCurrentEventTime)(), 0, &event);
    if (status != noErr)
        return 0;
    auto setParameter = CARBON_SOFT(kCarbon, SetEventParameter);

    const carbon::CFText identifierText(kClassID);
    const carbon::CFStringRef identifier = identifierText.get();
    status = setParameter(event, OSTypeToUInt("tbii"), OSTypeToUInt("cfst"), sizeof identifier, &identifier);
    if (status != noErr)
        logFailure("SetEventParameter", status);

    const uint32_t attributes = 32; // the label is drawn disabled
    status = setParameter(event, OSTypeToUInt("attr"), OSTypeToUInt("magn"), sizeof attributes, &attributes);
    if (status != noErr)
        logFailure("SetEventParameter", status);

    const uint32_t hash = Hash();
    // The object is entered before HIObjectCreate so that lookups by hash during the OS class
    // handlers can find it. This entry is what keeps the object alive after the caller of New lets
    // go.
    ToolbarItems()[hash] = shared_from_this();
    status = setParameter(event, OSTypeToUInt("HssH"), OSTypeToUInt("magn"), sizeof hash, &hash);
    if (status != noErr)
        logFailure("SetEventParameter", status);

    carbon::HIObjectRef item = 0;
    const carbon::CFText classID(kClassID);
    status = CARBON_SOFT(kCarbon, HIObjectCreate)(classID.get(), event, &item);
    if (status != noErr)
        item = 0;
    CARBON_SOFT(kCarbon, ReleaseEvent)(event);
    return item;
}

// Class handler for every instance of the OS class. 'hiob' kinds 1, 2 and 3 go to the construct,
// initialize and destruct handlers and report noErr whatever those return. 'tbit' kind 6 returns
// the custom-view handler's own status, and anything else passes on as not handled. userData is
// used as the record the construct handler handed over.
OSStatus SearchFieldToolbarItem::HandleSearchFieldToolbarItemCreation(EventHandlerCallRef nextHandler, EventRef event,
                                                                      void* userData)
{
    const fw::String eventClass = UIntToOSType(CARBON_SOFT(kCarbon, GetEventClass)(event));
    const uint32_t kind = CARBON_SOFT(kCarbon, GetEventKind)(event);
    if (eventClass == "hiob") {
        switch (kind) {
        case 1:
            HandleHIObjectConstruct(nextHandler, event, userData);
            return noErr;
        case 2:
            HandleHIObjectInitialize(nextHandler, event, userData);
            return noErr;
        case 3:
            HandleHIObjectDestruct(nextHandler, event, userData);
            return noErr;
        default:
            break;
        }
    } else if (eventClass == "tbit" && kind == 6) {
        return HandleToolbarItemCreateCustomView(nextHandler, event, userData);
    }
    return eventNotHandledErr;
}

// Allocates the per-instance record with the system malloc, stores the OS item reference and a 0
// hash, and hands the record back through the event so later events of this instance carry it as
// userData. The initialize handler fills in the hash.
OSStatus SearchFieldToolbarItem::HandleHIObjectConstruct(EventHandlerCallRef, EventRef event, void*)
{
    carbon::HIObjectRef item = 0;
    OSStatus status = CARBON_SOFT(kCarbon, GetEventParameter)(event, OSTypeToUInt("hioi"), OSTypeToUInt("hiob"),
                                                              nullptr, sizeof item, nullptr, &item);
    if (status != noErr)
        logFailure("GetEventParameter", status);
    auto* data = static_cast<ItemInstanceData*>(CARBON_SOFT(kSystem, malloc)(sizeof(ItemInstanceData)));
    data->item = item;
    data->hash = 0;
    status =
        CARBON_SOFT(kCarbon, SetEventParameter)(event, OSTypeToUInt("hioi"), OSTypeToUInt("void"), sizeof data, &data);
    if (status != noErr) {
        logFailure("SetEventParameter", status);
        // never handed over, so no destruct event will free it
        CARBON_SOFT(kSystem, free)(data);
    }
    return noErr;
}

OSStatus SearchFieldToolbarItem::HandleHIObjectInitialize(EventHandlerCallRef nextHandler, EventRef event,
                                                          void* userData)
{
    // Apple's toolbar item takes the identifier and the attributes first
    if (CARBON_SOFT(kCarbon, CallNextEventHandler)(nextHandler, event) != noErr)
        return noErr;
    uint32_t hash = 0;
    const OSStatus status = CARBON_SOFT(kCarbon, GetEventParameter)(event, OSTypeToUInt("HssH"), OSTypeToUInt("magn"),
                                                                    nullptr, sizeof hash, nullptr, &hash);
    // When no hash can be read, 0 is stored; nextHash never hands out 0 on its first count, so
    // such a record finds no object.
    if (status != noErr) {
        logFailure("GetEventParameter", status);
        hash = 0;
    }
    // If the base initialization above failed, the handler has already returned and the record
    // keeps hash 0. Otherwise the hash from the creation event goes into the record and the item
    // gets a one-space label.
    auto* data = static_cast<ItemInstanceData*>(userData);
    if (!data) // the construct handler could not hand its record over
        return noErr;
    data->hash = hash;
    const carbon::CFText blank(" ");
    CARBON_SOFT(kCarbon, HIToolbarItemSetLabel)(data->item, blank.get());
    return noErr;
}

// Erases the registry entry under the record's hash, which drops the registry's shared_ptr, then
// frees the record with the system free that matches its malloc.
OSStatus SearchFieldToolbarItem::HandleHIObjectDestruct(EventHandlerCallRef, EventRef, void* userData)
{
    if (!userData)
        return noErr;
    auto* data = static_cast<ItemInstanceData*>(userData);
    Dictionary& items = ToolbarItems();
    auto it = items.find(data->hash);
    if (it != items.end())
        items.erase(it); // the object goes too unless someone else still holds it
    CARBON_SOFT(kSystem, free)(data);
    return noErr;
}

// Answers the toolbar's request for the item's view with the owning object's search field. It is
// not handled when there is no record or no registry entry for its hash, for example a record
// whose hash stayed 0. A failure to set the parameter is only logged, and the status is still
// noErr.
OSStatus SearchFieldToolbarItem::HandleToolbarItemCreateCustomView(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* data = static_cast<ItemInstanceData*>(userData);
    if (!data)
        return eventNotHandledErr;
    Dictionary& items = ToolbarItems();
    auto it = items.find(data->hash);
    if (it == items.end())
        return eventNotHandledErr;
    const carbon::HIViewRef field = it->second->HISearchField;
    const OSStatus status = CARBON_SOFT(kCarbon, SetEventParameter)(event, OSTypeToUInt("ctrl"), OSTypeToUInt("ctrl"),
                                                                    sizeof field, &field);
    if (status != noErr)
        fw::System::DebugLog("SetEventParameter failed with error " + std::to_string(status) + ".");
    return noErr;
}

// Every forwarder lands here. userData is not a pointer but the object's hash cast to one, so an
// event for an object already erased from the registry finds no entry and passes on.
OSStatus SearchFieldToolbarItem::ForwardcarbonEventToObject(EventHandlerCallRef nextHandler, EventRef event,
                                                            void* userData)
{
    Dictionary& items = ToolbarItems();
    auto it = items.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(userData)));
    if (it == items.end())
        return eventNotHandledErr;
    // the object's own handlers may take it out of the registry
    const std::shared_ptr<SearchFieldToolbarItem> object = it->second;
    return object->HandlecarbonEvent(nextHandler, event);
}

// Skips a null object or a null event target. The UPP is created on first use and kept in the
// caller's static, so each caller has one UPP shared by every object. What differs per object is
// the handler data: hash 3, for example, becomes the pointer value 3.
void SearchFieldToolbarItem::installForwarder(carbon::Ref object, carbon::EventHandlerUPP& upp,
                                              const std::vector<EventCode>& codes)
{
    if (!object)
        return;
    const carbon::EventTargetRef target = CARBON_SOFT(kCarbon, HIObjectGetEventTarget)(object);
    if (!target)
        return;
    if (!upp)
        upp = CARBON_SOFT(kCarbon, NewEventHandlerUPP)(&SearchFieldToolbarItem::ForwardcarbonEventToObject);
    std::vector<carbon::EventTypeSpec> list;
    for (const EventCode& c : codes)
        list.push_back({OSTypeToUInt(c.eventClass), c.kind});
    CARBON_SOFT(kCarbon, InstallEventHandler)
    (target, upp, static_cast<carbon::ItemCount>(list.size()), list.data(),
     reinterpret_cast<void*>(static_cast<uintptr_t>(Hash())), nullptr);
}

// Installs the field kinds that HandlecarbonEvent reacts to: the size query, Cancel, TextAccepted,
// focus changes and TextChanged. 'cntl' 103 also reaches the handler and falls through as not
// handled.
void SearchFieldToolbarItem::RegistercarbonEventHandler()
{
    static carbon::EventHandlerUPP CallbackUPP = nullptr;
    installForwarder(HISearchField, CallbackUPP,
                     {{"cntl", 105}, {"srfd", 1}, {"txfd", 1}, {"cntl", 7}, {"cntl", 103}, {"txfd", 3}});
}

// The item's only forwarded kind raises OverflowMenuItemSelected.
void SearchFieldToolbarItem::RegistercarbonEventHandlerForToolbarItem()
{
    static carbon::EventHandlerUPP CallbackUPP = nullptr;
    installForwarder(ToolbarItemRef, CallbackUPP, {{"tbit", 8}});
}

// Hooks the search menu's command and enable-items events so they reach MenuItemSelected and
// EnableMenuItems. The menu's OS reference is taken from the MacMenu's int32_t conversion.
void SearchFieldToolbarItem::RegistercarbonEventHandlerForMenu(const MacMenu* m)
{
    static carbon::EventHandlerUPP CallbackUPP = nullptr;
    if (!m)
        return;
    installForwarder(static_cast<carbon::MenuRef>(static_cast<int32_t>(*m)), CallbackUPP, {{"cmds", 1}, {"menu", 8}});
}

// Dispatches by class and kind to the user's std::function events, and raise skips any that are
// unset. Events the object consumes return noErr, so later handlers do not run; focus changes and
// other control kinds return eventNotHandledErr.
OSStatus SearchFieldToolbarItem::HandlecarbonEvent(EventHandlerCallRef, EventRef event)
{
    const fw::String eventClass = UIntToOSType(CARBON_SOFT(kCarbon, GetEventClass)(event));
    const uint32_t kind = CARBON_SOFT(kCarbon, GetEventKind)(event);
    auto raise = [](const std::function<void()>& handler) {
        if (handler)
            handler();
    };

    if (eventClass == "cntl") {
        if (kind == 105) {
            auto setParameter = CARBON_SOFT(kCarbon, SetEventParameter);
            // Answers the size query from MinWidth and MaxWidth, with the height pinned to
            // kFieldHeight. With the defaults the field is 100 by 16 at both its minimum and
            // maximum size.
            const carbon::HISize minimum{static_cast<float>(MinWidth), kFieldHeight};
            const carbon::HISize maximum{static_cast<float>(MaxWidth), kFieldHeight};
            setParameter(event, OSTypeToUInt("mnsz"), OSTypeToUInt("hisz"), sizeof minimum, &minimum);
            setParameter(event, OSTypeToUInt("mxsz"), OSTypeToUInt("hisz"), sizeof maximum, &maximum);
            return noErr;
        }
        if (kind == 7) {
            carbon::SInt16 part = 0;
            CARBON_SOFT(kCarbon, GetEventParameter)
            (event, OSTypeToUInt("cprt"), OSTypeToUInt("cprt"), nullptr, sizeof part, nullptr, &part);
            // A non-zero part counts as the field gaining focus and zero as losing it.
            raise(part != 0 ? GotFocus : LostFocus);
            return eventNotHandledErr; // the OS still moves the focus
        }
        return eventNotHandledErr;
    }
    if (eventClass == "srfd" && kind == 1) {
        raise(Cancel);
        return noErr;
    }
    if (eventClass == "txfd" && kind == 1) {
        raise(TextAccepted);
        return noErr;
    }
    if (eventClass == "txfd" && kind == 3) {
        raise(TextChanged);
        return noErr;
    }
    if (eventClass == "cmds" && kind == 1) {
        // The command's menu reference and item index go to MenuItemSelected through a new MacMenu
        // built for each event. The index is passed as the OS reports it, narrowed to 16 bits.
        carbon::HICommand command{};
        CARBON_SOFT(kCarbon, GetEventParameter)
        (event, OSTypeToUInt("----"), OSTypeToUInt("hcmd"), nullptr, sizeof command, nullptr, &command);
        if (MenuItemSelected) {
            auto menu = std::make_shared<MacMenu>(static_cast<int32_t>(command.menu.menuRef));
            MenuItemSelected(menu, static_cast<int16_t>(command.menu.menuItemIndex));
        }
        return noErr;
    }
    if (eventClass == "menu" && kind == 8) {
        raise(EnableMenuItems);
        return noErr;
    }
    if (eventClass == "tbit" && kind == 8) {
        raise(OverflowMenuItemSelected);
        return noErr;
    }
    return eventNotHandledErr;
}

void SearchFieldToolbarItem::Append(fw::Window* w) { place(w, 0, true); }

void SearchFieldToolbarItem::Insert(fw::Window* w, int32_t index) { place(w, index, false); }

// Does nothing without a window, an item or a toolbar on the window. index is used only when not
// appending, so Append passes 0.
void SearchFieldToolbarItem::place(fw::Window* w, int32_t index, bool append)
{
    if (!w || !ToolbarItemRef)
        return;
    carbon::HIToolbarRef toolbar = 0;
    OSStatus status = CARBON_SOFT(kCarbon, GetWindowToolbar)(carbon::windowRefOf(w), &toolbar);
    if (status != noErr || !toolbar)
        return;
    status = append ? CARBON_SOFT(kCarbon, HIToolbarAppendItem)(toolbar, ToolbarItemRef)
                    : CARBON_SOFT(kCarbon, HIToolbarInsertItemAtIndex)(toolbar, ToolbarItemRef, index);
    // the toolbar now holds the only reference; ToolbarItemRef still names the item
    if (status == noErr)
        CARBON_SOFT(kCarbon, CFRelease)(ToolbarItemRef);
}

// Hands the menu's OS reference to the field and installs the menu forwarder on it. A null menu
// clears the field's menu instead.
void SearchFieldToolbarItem::setMenu(const std::shared_ptr<MacMenu>& m)
{
    if (!HISearchField)
        return;
    if (m) {
        CARBON_SOFT(kCarbon, HISearchFieldSetSearchMenu)
        (HISearchField, static_cast<carbon::MenuRef>(static_cast<int32_t>(*m)));
        RegistercarbonEventHandlerForMenu(m.get());
    } else {
        CARBON_SOFT(kCarbon, HISearchFieldSetSearchMenu)(HISearchField, 0);
    }
}

// Wraps whatever reference the field reports, 0 if none, in a new MacMenu. The result is therefore
// non-null whenever the field exists.
std::shared_ptr<MacMenu> SearchFieldToolbarItem::Menu()
{
    if (!HISearchField)
        return nullptr;
    carbon::MenuRef menu = 0;
    CARBON_SOFT(kCarbon, HISearchFieldGetSearchMenu)(HISearchField, &menu);
    return std::make_shared<MacMenu>(static_cast<int32_t>(menu));
}

// Focus goes to the edit part of the field, and only when the field has an owning window.
void SearchFieldToolbarItem::SetFocus()
{
    if (!HISearchField)
        return;
    const carbon::WindowRef owner = CARBON_SOFT(kCarbon, GetControlOwner)(HISearchField);
    if (owner)
        CARBON_SOFT(kCarbon, SetKeyboardFocus)(owner, HISearchField, kControlEditTextPart);
}

// The size the OS reports decides the buffer, and at most sizeof selection bytes are copied, with
// any rest left zero. Returns false when the field is missing, reports no data or the read fails,
// so the callers fall back to 0.
bool SearchFieldToolbarItem::readSelection(carbon::ControlEditTextSelectionRec& selection)
{
    if (!HISearchField)
        return false;
    carbon::SInt32 size = 0;
    CARBON_SOFT(kCarbon, GetControlDataSize)(HISearchField, kControlEditTextPart, OSTypeToUInt("sele"), &size);
    if (size <= 0)
        return false;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size));
    if (CARBON_SOFT(kCarbon, GetControlData)(HISearchField, kControlEditTextPart, OSTypeToUInt("sele"), size,
                                             buffer.data(), nullptr) != noErr)
        return false;
    selection = {};
    std::memcpy(&selection, buffer.data(), std::min(buffer.size(), sizeof selection));
    return true;
}

int32_t SearchFieldToolbarItem::SelStart()
{
    carbon::ControlEditTextSelectionRec selection{};
    return readSelection(selection) ? selection.selStart : 0;
}

// Keeps the current length: the new start is the low 16 bits of value read as signed, so 5 stays 5
// and 70000 becomes 4464. The end is that start plus the length read just before the write.
void SearchFieldToolbarItem::setSelStart(int32_t value)
{
    if (!HISearchField)
        return;
    carbon::ControlEditTextSelectionRec selection{};
    selection.selStart = static_cast<carbon::SInt16>(static_cast<uint16_t>(value)); // the low 16 bits
    selection.selEnd = static_cast<carbon::SInt16>(selection.selStart + SelLength());
    CARBON_SOFT(kCarbon, SetControlData)
    (HISearchField, kControlEditTextPart, OSTypeToUInt("sele"), sizeof selection, &selection);
}

int32_t SearchFieldToolbarItem::SelLength()
{
    carbon::ControlEditTextSelectionRec selection{};
    return readSelection(selection) ? selection.selEnd - selection.selStart : 0;
}

// Keeps the start and moves the end to start + value, cut to 16 bits. For example, start 2 with
// value 3 selects from 2 to 5.
void SearchFieldToolbarItem::setSelLength(int32_t value)
{
    if (!HISearchField)
        return;
    carbon::ControlEditTextSelectionRec selection{};
    selection.selStart = static_cast<carbon::SInt16>(SelStart());
    selection.selEnd = static_cast<carbon::SInt16>(selection.selStart + value);
    CARBON_SOFT(kCarbon, SetControlData)
    (HISearchField, kControlEditTextPart, OSTypeToUInt("sele"), sizeof selection, &selection);
}

fw::String SearchFieldToolbarItem::Caption()
{
    if (!ToolbarItemRef)
        return "";
    carbon::CFStringRef label = 0;
    if (CARBON_SOFT(kCarbon, HIToolbarItemCopyLabel)(ToolbarItemRef, &label) != noErr)
        return "";
    return carbon::takeText(label);
}

void SearchFieldToolbarItem::setCaption(const fw::String& value)
{
    if (!ToolbarItemRef)
        return;
    const carbon::CFText label(value);
    CARBON_SOFT(kCarbon, HIToolbarItemSetLabel)(ToolbarItemRef, label.get());
}

// The size query only checks that the field holds text data; the read itself fetches a string
// reference.
fw::String SearchFieldToolbarItem::Text()
{
    if (!HISearchField)
        return "";
    carbon::SInt32 size = 0;
    CARBON_SOFT(kCarbon, GetControlDataSize)(HISearchField, kControlEditTextPart, OSTypeToUInt("cfst"), &size);
    if (size <= 0)
        return "";
    carbon::CFStringRef text = 0;
    if (CARBON_SOFT(kCarbon, GetControlData)(HISearchField, kControlEditTextPart, OSTypeToUInt("cfst"), sizeof text,
                                             &text, nullptr) != noErr)
        return "";
    return carbon::takeText(text);
}

void SearchFieldToolbarItem::setText(const fw::String& value)
{
    if (!HISearchField)
        return;
    const carbon::CFText valueText(value);
    const carbon::CFStringRef text = valueText.get();
    CARBON_SOFT(kCarbon, SetControlData)(HISearchField, kControlEditTextPart, OSTypeToUInt("cfst"), sizeof text, &text);
}

namespace {
// True only when every bit of the mask is set; a missing field reads as false.
bool attributeOf(carbon::HIViewRef field, carbon::OptionBits bit)
{
    if (!field)
        return false;
    carbon::OptionBits attributes = 0;
    CARBON_SOFT(kCarbon, HISearchFieldGetAttributes)(field, &attributes);
    return (attributes & bit) == bit;
}

// Sets or clears just this bit and leaves the field's other attributes as they are.
void changeAttribute(carbon::HIViewRef field, carbon::OptionBits bit, bool on)
{
    if (!field)
        return;
    CARBON_SOFT(kCarbon, HISearchFieldChangeAttributes)(field, on ? bit : 0, on ? 0 : bit);
}
} // namespace

// Attribute bits 1 and 2 of the field back CancelButton and SearchIcon.
bool SearchFieldToolbarItem::CancelButton() { return attributeOf(HISearchField, 1); }
void SearchFieldToolbarItem::setCancelButton(bool value) { changeAttribute(HISearchField, 1, value); }
bool SearchFieldToolbarItem::SearchIcon() { return attributeOf(HISearchField, 2); }
void SearchFieldToolbarItem::setSearchIcon(bool value) { changeAttribute(HISearchField, 2, value); }

fw::String SearchFieldToolbarItem::DescriptiveText()
{
    if (!HISearchField)
        return "";
    carbon::CFStringRef text = 0;
    if (CARBON_SOFT(kCarbon, HISearchFieldCopyDescriptiveText)(HISearchField, &text) != noErr)
        return "";
    return carbon::takeText(text);
}

void SearchFieldToolbarItem::setDescriptiveText(const fw::String& value)
{
    if (!HISearchField)
        return;
    const carbon::CFText text(value);
    CARBON_SOFT(kCarbon, HISearchFieldSetDescriptiveText)(HISearchField, text.get());
}

bool SearchFieldToolbarItem::Enabled()
{
    if (!ToolbarItemRef)
        return false;
    return CARBON_SOFT(kCarbon, HIToolbarItemIsEnabled)(ToolbarItemRef);
}

void SearchFieldToolbarItem::setEnabled(bool value)
{
    if (!ToolbarItemRef)
        return;
    CARBON_SOFT(kCarbon, HIToolbarItemSetEnabled)(ToolbarItemRef, value);
}

namespace {
// The frame of the view into which the toolbar put the field.
bool parentFrame(carbon::HIViewRef field, carbon::HIRect& frame)
{
    if (!field)
        return false;
    const carbon::HIViewRef parent = CARBON_SOFT(kCarbon, HIViewGetSuperview)(field);
    if (!parent)
        return false;
    return CARBON_SOFT(kCarbon, HIViewGetFrame)(parent, &frame) == noErr;
}
} // namespace

// Position and width are read from the superview holding the field, not from the field itself, and
// are 0 when there is no superview.
int32_t SearchFieldToolbarItem::Left()
{
    carbon::HIRect frame{};
    return parentFrame(HISearchField, frame) ? fw::toInt32(frame.origin.x) : 0;
}

int32_t SearchFieldToolbarItem::Width()
{
    carbon::HIRect frame{};
    return parentFrame(HISearchField, frame) ? fw::toInt32(frame.size.width) : 0;
}

// The overflow-menu state is stored as the item's command ID. Enabling sets it to 'rpbt' and
// disabling to 0, so any other command reads back as false.
bool SearchFieldToolbarItem::OverflowMenuItemEnabled()
{
    if (!ToolbarItemRef)
        return false;
    carbon::MenuCommand command = 0;
    if (CARBON_SOFT(kCarbon, HIToolbarItemGetCommandID)(ToolbarItemRef, &command) != noErr)
        return false;
    return UIntToOSType(command) == "rpbt";
}

void SearchFieldToolbarItem::setOverflowMenuItemEnabled(bool value)
{
    if (!ToolbarItemRef)
        return;
    CARBON_SOFT(kCarbon, HIToolbarItemSetCommandID)(ToolbarItemRef, value ? OSTypeToUInt("rpbt") : 0);
}

// Only the short help text is read and written here; the extended text is passed as null or 0.
fw::String SearchFieldToolbarItem::HelpTag()
{
    if (!ToolbarItemRef)
        return "";
    carbon::CFStringRef text = 0;
    if (CARBON_SOFT(kCarbon, HIToolbarItemCopyHelpText)(ToolbarItemRef, &text, nullptr) != noErr)
        return "";
    return carbon::takeText(text);
}

void SearchFieldToolbarItem::setHelpTag(const fw::String& value)
{
    if (!ToolbarItemRef)
        return;
    const carbon::CFText text(value);
    CARBON_SOFT(kCarbon, HIToolbarItemSetHelpText)(ToolbarItemRef, text.get(), 0);
}

uint32_t SearchFieldToolbarItem::OSTypeToUInt(const fw::String& code) { return carbon::fourCC(code); }

fw::String SearchFieldToolbarItem::UIntToOSType(uint32_t value) { return carbon::fourCCText(value); }
