#pragma once

#include "carbon/CarbonCore.h"

#include "framework/Text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class MacMenu;

namespace fw {
class Window;
}

// An OS search field shown as the custom view of a toolbar item of its own OS class. OS
// events of the field, the item and the search menu reach the object through a class-wide
// registry keyed by the object's hash; the registry keeps the object alive for as long as
// its toolbar item exists, so objects live in std::shared_ptr.
class SearchFieldToolbarItem : public std::enable_shared_from_this<SearchFieldToolbarItem> {
public:
    // A new object, its Constructor run (as the framework makes a control).
    static std::shared_ptr<SearchFieldToolbarItem> New();

    SearchFieldToolbarItem();
    SearchFieldToolbarItem(const SearchFieldToolbarItem&) = delete;
    SearchFieldToolbarItem& operator=(const SearchFieldToolbarItem&) = delete;

    // Makes the field and the item and enters the object in the registry; once only.
    void Constructor();
    void Insert(fw::Window* w, int32_t index);
    void Append(fw::Window* w);
    // The field's search menu; null removes it.
    void setMenu(const std::shared_ptr<MacMenu>& m);
    std::shared_ptr<MacMenu> Menu();
    void SetFocus();

    int32_t MaxWidth = 100;
    int32_t MinWidth = 100;

    // Read from and written to the OS objects at once; no value is kept here.
    int32_t SelStart();
    void setSelStart(int32_t value);
    int32_t SelLength();
    void setSelLength(int32_t value);
    fw::String Caption();
    void setCaption(const fw::String& value);
    fw::String Text();
    void setText(const fw::String& value);
    bool CancelButton();
    void setCancelButton(bool value);
    fw::String DescriptiveText();
    void setDescriptiveText(const fw::String& value);
    bool Enabled();
    void setEnabled(bool value);
    int32_t Left();
    int32_t Width();
    bool OverflowMenuItemEnabled();
    void setOverflowMenuItemEnabled(bool value);
    fw::String HelpTag();
    void setHelpTag(const fw::String& value);
    bool SearchIcon();
    void setSearchIcon(bool value);

    // Events.
    std::function<void()> TextAccepted;
    std::function<void()> Cancel;
    std::function<void()> LostFocus;
    std::function<void()> GotFocus;
    std::function<void()> EnableMenuItems;
    std::function<void(const std::shared_ptr<MacMenu>& menu, int32_t item)> MenuItemSelected;
    std::function<void()> OverflowMenuItemSelected;
    std::function<void()> TextChanged;

    // Four-character codes: the first character in the most significant byte, Mac Roman.
    static uint32_t OSTypeToUInt(const fw::String& code);
    static fw::String UIntToOSType(uint32_t value);

private:
    friend class SearchFieldToolbarItemProbe; // tests

    using Dictionary = std::map<uint32_t, std::shared_ptr<SearchFieldToolbarItem>>;

    // The per-item data of the OS class, in memory from the system library.
    struct ItemInstanceData {
        carbon::HIObjectRef item;
        uint32_t hash;
    };
    static_assert(sizeof(ItemInstanceData) == 8);

    carbon::OSStatus HandlecarbonEvent(carbon::EventHandlerCallRef nextHandler, carbon::EventRef event);
    void RegistercarbonEventHandler();
    void RegistercarbonEventHandlerForMenu(const MacMenu* m);
    void RegistercarbonEventHandlerForToolbarItem();
    carbon::HIToolbarItemRef CreateToolbarItem();
    void place(fw::Window* w, int32_t index, bool append);
    bool readSelection(carbon::ControlEditTextSelectionRec& selection);
    uint32_t Hash() const { return m_hash; }

    static carbon::OSStatus HandleSearchFieldToolbarItemCreation(carbon::EventHandlerCallRef nextHandler,
                                                                 carbon::EventRef event, void* userData);
    static carbon::OSStatus HandleHIObjectConstruct(carbon::EventHandlerCallRef nextHandler, carbon::EventRef event,
                                                    void* userData);
    static carbon::OSStatus HandleHIObjectInitialize(carbon::EventHandlerCallRef nextHandler, carbon::EventRef event,
                                                     void* userData);
    static carbon::OSStatus HandleHIObjectDestruct(carbon::EventHandlerCallRef nextHandler, carbon::EventRef event,
                                                   void* userData);
    static carbon::OSStatus HandleToolbarItemCreateCustomView(carbon::EventHandlerCallRef nextHandler,
                                                              carbon::EventRef event, void* userData);
    static carbon::OSStatus ForwardcarbonEventToObject(carbon::EventHandlerCallRef nextHandler, carbon::EventRef event,
                                                       void* userData);
    static Dictionary& ToolbarItems();
    static void RegisterHIObjectSubclass();
    static carbon::HIViewRef CreateSearchField();

    struct EventCode {
        const char* eventClass;
        uint32_t kind;
    };
    // Installs the forwarder on the object's target with this object's hash as its data.
    void installForwarder(carbon::Ref object, carbon::EventHandlerUPP& upp, const std::vector<EventCode>& codes);

    carbon::HIToolbarItemRef ToolbarItemRef = 0;
    carbon::HIViewRef HISearchField = 0;
    bool Constructed = false;
    const uint32_t m_hash;

    static bool IsSearchFieldRegistered;
};
