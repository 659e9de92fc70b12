/*
 * Wraps one Carbon Menu Manager menu, reaching each OS function through the SOFT macro bound to
 * the Carbon framework library. A constructor gets a MenuRef, retains it in takeHold, then drops
 * the creation's own count in giveUpCreationCount, so the retain from takeHold is the one the
 * destructor releases. Item methods pass Ref and a 16-bit item number; a failing status goes to
 * raiseError and from there to the MacOSError handler. Show pops the menu up, splits the answer
 * into menu ID and item, and searches this menu and its submenus with FindMenu before raising
 * Action. setSubmenu refuses loops and stamps each attached submenu with an ID from
 * LastMenuIDAssigned so that search can tell them apart.
 */
#include "components/MacMenu.h"

#include "carbon/Carbon.h"

#include "framework/Declares.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr const char* kCarbonLibrary = "/System/Library/Frameworks/carbon.framework/Carbon";
// The catches of fw::FunctionNotFoundException around SOFT calls in the style methods show that an
// OS call the library lacks surfaces as that exception.
#define SOFT(name) CARBON_SOFT(kCarbonLibrary, name)

// Only menus made by the default constructor get this ID; submenus attached through setSubmenu are
// renumbered from 1.
constexpr carbon::MenuID kNewMenuID = 37;

carbon::MenuRef menuRef(int32_t ref) { return static_cast<carbon::MenuRef>(ref); }
// Item numbers go to the OS as 16-bit values; higher bits are dropped.
carbon::MenuItemIndex itemNumber(int32_t index) { return static_cast<carbon::MenuItemIndex>(index); }

} // namespace

MacMenu::MacMenu(Events e)
    : events(std::move(e))
{
    // Declared outside the try so the catch can still release a menu CreateNewMenu made before a
    // later step threw.
    int32_t local = 0;
    try {
        carbon::MenuRef created = 0;
        const carbon::OSStatus status = SOFT(CreateNewMenu)(kNewMenuID, 0, &created);
        local = static_cast<int32_t>(created);
        // raiseError only reports; when created is 0, takeHold and giveUpCreationCount both return
        // at once and the object has no menu.
        if (status != carbon::noErr)
            raiseError("Constructor", "CreateNewMenu", status);
        // Retain before releasing the creation count, or the menu could be freed first. Counts:
        // CreateNewMenu 1, RetainMenu 2, ReleaseMenu 1, the one the destructor releases.
        takeHold(local);
    } catch (...) {
        // Reached when a handler called from takeHold or raiseError throws; the creation count is
        // dropped before the exception goes on.
        giveUpCreationCount(local);
        throw;
    }
    giveUpCreationCount(local);
}

MacMenu::MacMenu(int32_t ref, Events e)
    : events(std::move(e))
{
    // Adds a retain of its own and leaves the caller's count with the caller.
    takeHold(ref);
}

MacMenu::MacMenu(const MacMenu* other, Events e)
    : events(std::move(e))
{
    if (!other || other->Ref == 0)
        return;
    carbon::MenuRef copy = 0;
    // The copy comes with its own creation count, handled as in the default constructor.
    const carbon::OSStatus status = SOFT(DuplicateMenu)(menuRef(other->Ref), &copy);
    if (status != carbon::noErr) {
        raiseError("Constructor", "DuplicateMenu", status);
        return;
    }
    int32_t local = static_cast<int32_t>(copy);
    try {
        takeHold(local);
    } catch (...) {
        giveUpCreationCount(local);
        throw;
    }
    giveUpCreationCount(local);
}

MacMenu::~MacMenu()
{
    // An object without a menu holds no count.
    if (Ref == 0)
        return;
    // nothing may leave a destructor; a missing ReleaseMenu only costs the count
    try {
        const carbon::OSStatus status = SOFT(ReleaseMenu)(menuRef(Ref));
        if (status != carbon::noErr)
            raiseError("Destructor", "ReleaseMenu", status);
    } catch (...) { }
}

// Ref is set only after the retain succeeds, so a failed retain leaves the object menu-less and
// the destructor releases nothing.
void MacMenu::takeHold(int32_t ref)
{
    if (ref == 0)
        return;
    const carbon::OSStatus status = SOFT(RetainMenu)(menuRef(ref));
    if (status != carbon::noErr) {
        raiseError("Constructor", "RetainMenu", status);
        return;
    }
    Ref = ref;
    if (events.Open)
        events.Open();
}

// On success ref becomes 0, so a second call releases nothing; on failure ref keeps its value and
// the error is reported under Constructor.
void MacMenu::giveUpCreationCount(int32_t& ref)
{
    if (ref == 0)
        return;
    const carbon::OSStatus status = SOFT(ReleaseMenu)(menuRef(ref));
    if (status == carbon::noErr)
        ref = 0;
    else
        raiseError("Constructor", "ReleaseMenu", status);
}

// With no MacOSError handler every failure passes silently; methodName is the property-style name
// such as GetText.
void MacMenu::raiseError(const char* methodName, const char* functionName, int32_t status)
{
    if (events.MacOSError)
        events.MacOSError(methodName, functionName, status);
}

fw::String MacMenu::Text(int32_t index)
{
    carbon::CFStringRef text = 0;
    const carbon::OSStatus status = SOFT(CopyMenuItemTextAsCFString)(menuRef(Ref), itemNumber(index), &text);
    if (status != carbon::noErr) {
        raiseError("GetText", "CopyMenuItemTextAsCFString", status);
        // An empty item and a failed read both return an empty string; only MacOSError tells them
        // apart.
        return fw::String();
    }
    return carbon::takeText(text);
}

void MacMenu::setText(int32_t index, const fw::String& value)
{
    const carbon::CFText text(value);
    const carbon::OSStatus status = SOFT(SetMenuItemTextWithCFString)(menuRef(Ref), itemNumber(index), text.get());
    if (status != carbon::noErr)
        raiseError("SetText", "SetMenuItemTextWithCFString", status);
}

// The item count is read as a signed 16-bit value.
int32_t MacMenu::Count() { return static_cast<int16_t>(SOFT(CountMenuItems)(menuRef(Ref))); }

void MacMenu::Append(const fw::String& text)
{
    if (Ref == 0)
        return;
    const carbon::CFText cf(text);
    // Attributes 0, a command ID from the four-character code of an empty string, and no index
    // written back.
    const carbon::OSStatus status =
        SOFT(AppendMenuItemTextWithCFString)(menuRef(Ref), cf.get(), 0, carbon::fourCC(fw::String()), nullptr);
    if (status != carbon::noErr)
        raiseError("Append", "AppendMenuItemTextWithCFString", status);
}

void MacMenu::Insert(int32_t index, const fw::String& text)
{
    if (Ref == 0)
        return;
    const carbon::CFText cf(text);
    // The OS inserts after the item it is given, so index - 1 puts the new item at index:
    // Insert(1, t) passes 0 and t becomes the first item.
    const carbon::OSStatus status =
        SOFT(InsertMenuItemTextWithCFString)(menuRef(Ref), cf.get(), itemNumber(index - 1), 0, 0);
    if (status != carbon::noErr)
        raiseError("Insert", "InsertMenuItemTextWithCFString", status);
}

void MacMenu::Remove(int32_t index)
{
    if (Ref == 0)
        return;
    // The status is not read, so a failed removal raises no MacOSError.
    SOFT(DeleteMenuItem)(menuRef(Ref), itemNumber(index));
}

fw::String MacMenu::TextFont()
{
    carbon::SInt16 family = 0;
    carbon::UInt16 size = 0;
    carbon::OSStatus status = carbon::GetMenuFont(menuRef(Ref), &family, &size);
    if (status != carbon::noErr) {
        raiseError("GetTextFont", "GetMenuFont", status);
        return fw::String();
    }
    unsigned char name[256] = {};
    status = carbon::FMGetFontFamilyName(family, name);
    if (status != carbon::noErr) {
        raiseError("GetTextFont", "FMGetFontFamilyName", status);
        return fw::String();
    }
    // A Pascal string: byte 0 holds the length and the characters follow, hence name + 1 with
    // length name[0].
    return fw::String(reinterpret_cast<const char*>(name + 1), name[0]);
}

void MacMenu::setTextFont(const fw::String& name)
{
    carbon::FMFontFamily family = 0;
    if (!name.empty()) {
        unsigned char pascal[256] = {};
        // Names longer than 255 bytes are cut to fit a Pascal string; an empty name leaves family
        // 0.
        const std::size_t length = std::min<std::size_t>(name.size(), 255);
        pascal[0] = static_cast<unsigned char>(length);
        std::memcpy(pascal + 1, name.data(), length);
        family = SOFT(FMGetFontFamilyFromName)(pascal);
    }
    // The current size is read back so that only the family changes; a failed read reports and
    // passes size 0.
    const int32_t size = TextSize();
    const carbon::OSStatus status = SOFT(SetMenuFont)(menuRef(Ref), family, static_cast<carbon::UInt16>(size));
    if (status != carbon::noErr)
        raiseError("SetTextFont", "SetMenuFont", status);
}

int32_t MacMenu::TextSize()
{
    carbon::SInt16 family = 0;
    carbon::UInt16 size = 0;
    const carbon::OSStatus status = carbon::GetMenuFont(menuRef(Ref), &family, &size);
    if (status != carbon::noErr) {
        raiseError("GetTextSize", "GetMenuFont", status);
        return 0;
    }
    return size;
}

void MacMenu::setTextSize(int32_t size)
{
    // 0 is the OS's own size
    if (size != 0 && (size < 9 || size > 24))
        return;
    if (Ref == 0)
        return;
    // The family is read first so that a new size keeps the menu's font family; sizes outside
    // 9..24, other than 0, were already dropped above.
    carbon::SInt16 family = 0;
    carbon::UInt16 current = 0;
    carbon::OSStatus status = carbon::GetMenuFont(menuRef(Ref), &family, &current);
    if (status != carbon::noErr) {
        raiseError("SetTextSize", "GetMenuFont", status);
        return;
    }
    status = carbon::SetMenuFont(menuRef(Ref), family, static_cast<carbon::UInt16>(size));
    if (status != carbon::noErr)
        raiseError("SetTextSize", "SetMenuFont", status);
}

std::shared_ptr<MacMenu> MacMenu::Submenu(int32_t index)
{
    carbon::MenuRef sub = 0;
    const carbon::OSStatus status = SOFT(GetMenuItemHierarchicalMenu)(menuRef(Ref), itemNumber(index), &sub);
    if (status != carbon::noErr) {
        raiseError("GetSubmenu", "GetMenuItemHierarchicalMenu", status);
        return nullptr;
    }
    if (sub == 0)
        return nullptr;
    // Each call makes a new object with its own retain on the submenu; it releases it when its
    // last shared_ptr goes, whatever the parent does.
    return std::make_shared<MacMenu>(static_cast<int32_t>(sub));
}

namespace {
// Whether the menu is target or holds it as a submenu at any depth.
bool holds(MacMenu& menu, int32_t target, std::set<int32_t>& seen)
{
    // The target test comes before the visited test, so target is found whatever path reaches it;
    // seen keeps a menu shared at several places from being walked twice.
    if (menu.Operator_Convert() == target)
        return true;
    if (!seen.insert(menu.Operator_Convert()).second)
        return false;
    for (int32_t i = 1; i <= menu.Count(); ++i)
        if (std::shared_ptr<MacMenu> sub = menu.Submenu(i); sub && holds(*sub, target, seen))
            return true;
    return false;
}
} // namespace

void MacMenu::setSubmenu(int32_t index, const MacMenu* sub)
{
    if (!sub || sub->Ref == 0)
        return;
    // a menu inside itself would send FindMenu round for ever
    std::set<int32_t> seen;
    // Refused when sub already holds this menu at any depth, or is this menu: A.setSubmenu(i, B)
    // with A already inside B returns here.
    if (holds(const_cast<MacMenu&>(*sub), Ref, seen))
        return;
    const carbon::OSStatus status =
        SOFT(SetMenuItemHierarchicalMenu)(menuRef(Ref), itemNumber(index), menuRef(sub->Ref));
    if (status != carbon::noErr) {
        raiseError("SetSubmenu", "SetMenuItemHierarchicalMenu", status);
        return;
    }
    // The counter belongs to this object, so its submenus get IDs 1, 2, 3 in the order they were
    // attached.
    ++LastMenuIDAssigned;
    SOFT(SetMenuID)(menuRef(sub->Ref), static_cast<carbon::MenuID>(LastMenuIDAssigned));
}

bool MacMenu::Checked(int32_t index)
{
    if (Ref == 0)
        return false;
    // Starts as noMark, so a mark the call leaves untouched reads as unchecked.
    carbon::CharParameter mark = carbon::noMark;
    SOFT(GetItemMark)(menuRef(Ref), itemNumber(index), &mark);
    return mark == carbon::checkMark;
}

void MacMenu::setChecked(int32_t index, bool value)
{
    if (Ref == 0)
        return;
    SOFT(CheckMenuItem)(menuRef(Ref), itemNumber(index), value);
}

void MacMenu::Show(int32_t x, int32_t y)
{
    // A Carbon Point lists v before h, so y comes first; LocalToGlobal turns window coordinates
    // into screen ones.
    carbon::Point where{static_cast<carbon::SInt16>(y), static_cast<carbon::SInt16>(x)};
    SOFT(LocalToGlobal)(&where);
    const carbon::SInt32 result = SOFT(PopUpMenuSelect)(menuRef(Ref), where.v, where.h, 1);
    // The answer packs the menu ID in the high 16 bits and the item in the low ones: 37 * 65536 +
    // 3 gives menu 37, item 3; a result of 0 gives menu ID 0.
    const int32_t menuID = result / 65536;
    const int32_t item = result % 65536;
    // this object itself may be the answer: a handle that does not own it
    std::shared_ptr<MacMenu> found = FindMenu(std::shared_ptr<MacMenu>(std::shared_ptr<MacMenu>(), this), menuID);
    if (found && events.Action)
        events.Action(*found, item);
}

std::shared_ptr<MacMenu> MacMenu::FindMenu(const std::shared_ptr<MacMenu>& menu, int32_t menuID)
{
    // Cast to 16 bits to match the ID Show took from the high half of the answer.
    if (static_cast<int16_t>(SOFT(GetMenuID)(menuRef(menu->Ref))) == menuID)
        return menu;
    for (int32_t i = 1; i <= menu->Count(); ++i) {
        if (std::shared_ptr<MacMenu> sub = menu->Submenu(i)) {
            if (std::shared_ptr<MacMenu> found = FindMenu(sub, menuID))
                return found;
        }
    }
    return nullptr;
}

void MacMenu::setIcon(int32_t index, const fw::String& type)
{
    // For system icons the four-character code travels in the handle argument itself, not behind a
    // handle.
    const auto code = static_cast<uintptr_t>(carbon::fourCC(type));
    const carbon::OSStatus status = SOFT(SetMenuItemIconHandle)(
        menuRef(Ref), itemNumber(index), carbon::kMenuSystemIconSelectorType, reinterpret_cast<carbon::Handle>(code));
    if (status != carbon::noErr)
        raiseError("SetIcon", "SetMenuItemIconHandle", status);
}

bool MacMenu::Enabled(int32_t index)
{
    carbon::MenuItemAttributes attributes = 0;
    const carbon::OSStatus status = SOFT(GetMenuItemAttributes)(menuRef(Ref), itemNumber(index), &attributes);
    if (status != carbon::noErr) {
        raiseError("GetEnabled", "GetMenuItemAttributes", status);
        return false;
    }
    return !(attributes & carbon::kMenuItemAttrDisabled);
}

void MacMenu::setEnabled(int32_t index, bool value)
{
    const carbon::MenuItemAttributes disabled = carbon::kMenuItemAttrDisabled;
    // The first mask is set and the second cleared: enabling clears the disabled bit, disabling
    // sets it.
    const carbon::OSStatus status =
        carbon::ChangeMenuItemAttributes(menuRef(Ref), itemNumber(index), value ? 0 : disabled, value ? disabled : 0);
    if (status != carbon::noErr)
        raiseError("SetEnabled", "ChangeMenuItemAttributes", status);
}

int32_t MacMenu::Indent(int32_t index)
{
    carbon::UInt32 level = 0;
    const carbon::OSStatus status = SOFT(GetMenuItemIndent)(menuRef(Ref), itemNumber(index), &level);
    if (status != carbon::noErr) {
        raiseError("GetIndent", "GetMenuItemIndent", status);
        return 0;
    }
    return static_cast<int32_t>(level);
}

void MacMenu::setIndent(int32_t index, int32_t level)
{
    if (Ref == 0)
        return;
    const carbon::OSStatus status =
        SOFT(SetMenuItemIndent)(menuRef(Ref), itemNumber(index), static_cast<carbon::UInt32>(level));
    if (status != carbon::noErr)
        raiseError("SetIndent", "SetMenuItemIndent", status);
}

// The QuickDraw style bits: 1 bold, 2 italic, 4 underline.
bool MacMenu::Bold(int32_t index) { return (TextStyle(index) & 1) == 1; }
void MacMenu::setBold(int32_t index, bool value) { SetTextStyle(index, 1, value); }
bool MacMenu::Italic(int32_t index) { return (TextStyle(index) & 2) == 2; }
void MacMenu::setItalic(int32_t index, bool value) { SetTextStyle(index, 2, value); }
bool MacMenu::Underline(int32_t index) { return (TextStyle(index) & 4) == 4; }
void MacMenu::setUnderline(int32_t index, bool value) { SetTextStyle(index, 4, value); }

void MacMenu::SetTextStyle(int32_t index, int32_t style, bool on)
{
    if (Ref == 0)
        return;
    try {
        const uint8_t current = TextStyle(index);
        // Read, change one bit, write back, so the other bits stay: bold (1) with italic turned on
        // gives 3, then bold off gives 2.
        const int32_t next = on ? (current | style) : (current & ~style);
        SOFT(SetItemStyle)(menuRef(Ref), itemNumber(index), static_cast<carbon::StyleParameter>(next));
    } catch (const fw::FunctionNotFoundException&) {
        // an OS without the style calls keeps the plain style
    }
}

uint8_t MacMenu::TextStyle(int32_t index)
{
    if (Ref == 0)
        return 0;
    try {
        carbon::Style style = 0;
        SOFT(GetItemStyle)(menuRef(Ref), itemNumber(index), &style);
        return style;
    } catch (const fw::FunctionNotFoundException&) {
        return 0;
    }
}
