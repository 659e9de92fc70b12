/*
 * Builds the standard Window menu from framework menu items that send OS window commands, and
 * keeps its list of open document windows current. WindowMenu adds its commands at construction.
 * Each time the menu is enabled, EnableMenu sets its localized title once, moves the application's
 * own items once into a block after the commands, drops items whose window is gone and adds items
 * for new document windows. A class-wide OS handler, installed once, marks the front window with a
 * check and collapsed windows with a diamond as the OS menu enables its items. Window items find
 * their window by matching the OS window reference stored in their Tag.
 */
#include "components/WindowMenu.h"

#include "carbon/Carbon.h"

#include "framework/Application.h"
#include "framework/Declares.h"
#include "framework/Window.h"

#include <iterator>
#include <set>
#include <variant>
#include <vector>

namespace {

constexpr const char* kCarbonLibrary = "carbon.framework";
#define SOFT(name) CARBON_SOFT(kCarbonLibrary, name)

} // namespace

// The default constructor finishes at once. Subclasses use the Deferred constructor and call
// construct themselves, because virtual calls made inside a base constructor reach only the base
// versions of GetCommandID and Open.
MacWindowActionMenuItem::MacWindowActionMenuItem() { construct(); }

MacWindowActionMenuItem::MacWindowActionMenuItem(Deferred) { }

void MacWindowActionMenuItem::construct()
{
    AutoEnable = false;
    Text = LocalizedText(GetCommandID());
    Open();
}

// Looks the command up in a throwaway standard Window menu from the OS and returns that item's
// text, so the label matches the system's. The result is empty for an empty ID, a failed menu
// creation or a function the library lacks.
fw::String MacWindowActionMenuItem::LocalizedText(const fw::String& commandID)
{
    if (commandID.empty())
        return fw::String();
    try {
        carbon::MenuRef menu = 0;
        if (SOFT(CreateStandardWindowMenu)(0, &menu) != carbon::noErr || menu == 0)
            return fw::String();
        carbon::MenuItemIndex index = 0;
        SOFT(GetIndMenuItemWithCommandID)(menu, carbon::fourCC(commandID), 1, nullptr, &index);
        carbon::CFStringRef text = 0;
        SOFT(CopyMenuItemTextAsCFString)(menu, index, &text);
        SOFT(CFRelease)(menu);
        return carbon::takeText(text);
    } catch (const fw::FunctionNotFoundException&) {
        return fw::String();
    }
}

// Runs the SendingCommand hook, sends the command, then runs the CommandSent hook, and always
// reports the action as handled.
bool MacWindowActionMenuItem::Action()
{
    SendingCommand();
    SendCommand(GetCommandID());
    CommandSent();
    return true;
}

// Sends the four-character command through the OS command path with every other field zero; an
// empty ID sends nothing.
void MacWindowActionMenuItem::SendCommand(const fw::String& commandID)
{
    if (commandID.empty())
        return;
    carbon::HICommand command{};
    command.commandID = carbon::fourCC(commandID);
    SOFT(ProcessHICommand)(&command);
}

WindowBringAllToFrontMenuItem::WindowBringAllToFrontMenuItem()
    : MacWindowActionMenuItem(Deferred{})
{
    construct();
}

// Enabled whenever some non-floating window is in front.
void WindowBringAllToFrontMenuItem::EnableMenu() { Enabled = SOFT(FrontNonFloatingWindow)() != 0; }

WindowMinimizeMenuItem::WindowMinimizeMenuItem()
    : MacWindowActionMenuItem(Deferred{})
{
    construct();
}

void WindowMinimizeMenuItem::Open() { setCommandKey("M"); }

void WindowMinimizeMenuItem::EnableMenu()
{
    // with no window in front the item keeps its last state
    if (const carbon::WindowRef front = SOFT(FrontNonFloatingWindow)())
        Enabled = SOFT(IsWindowCollapsable)(front);
}

WindowZoomMenuItem::WindowZoomMenuItem()
    : MacWindowActionMenuItem(Deferred{})
{
    construct();
}

// Enabled only when the front window has the full-zoom attribute; with no window in front the last
// state stays.
void WindowZoomMenuItem::EnableMenu()
{
    if (const carbon::WindowRef front = SOFT(FrontNonFloatingWindow)()) {
        carbon::UInt32 attributes = 0;
        SOFT(GetWindowAttributes)(front, &attributes);
        Enabled = (attributes & carbon::kWindowFullZoomAttribute) == carbon::kWindowFullZoomAttribute;
    }
}

// Acts on the application's window at index 0. Its current bounds become the user state only when
// it is not already in its standard state.
void WindowZoomMenuItem::SendingCommand()
{
    fw::Application* app = fw::Application::instance();
    fw::Window* w = app ? app->WindowAt(0) : nullptr;
    if (!w)
        return;
    // the bounds the window has now are the ones to come back to
    if (!SOFT(IsWindowInStandardState)(carbon::windowRefOf(w), nullptr, nullptr))
        SetState(w);
}

// Stores the window's bounds with each edge cut to 16 bits. For example, Top 40, Left 100, Height
// 300 and Width 500 give top 40, left 100, bottom 340 and right 600.
void WindowZoomMenuItem::SetState(fw::Window* w)
{
    if (!w)
        return;
    carbon::Rect bounds{};
    bounds.top = static_cast<carbon::SInt16>(w->Top());
    bounds.left = static_cast<carbon::SInt16>(w->Left());
    bounds.bottom = static_cast<carbon::SInt16>(w->Top() + w->Height());
    bounds.right = static_cast<carbon::SInt16>(w->Left() + w->Width());
    SOFT(SetWindowUserState)(carbon::windowRefOf(w), &bounds);
}

SeparatorMenuItem::SeparatorMenuItem()
    : fw::MenuItem("-")
{ }

// Stores the OS window reference as an int64_t Tag; a null window leaves Tag as it was.
WindowMenuItem::WindowMenuItem(fw::Window* w)
{
    if (w)
        Tag = static_cast<int64_t>(carbon::windowRefOf(w));
}

// Scans the application's windows for one whose OS reference equals the Tag, so a closed window
// yields null.
fw::Window* WindowMenuItem::Window() const
{
    const auto* pointer = std::get_if<int64_t>(&Tag);
    fw::Application* app = fw::Application::instance();
    if (!pointer || !app)
        return nullptr;
    for (int j = 0; j < app->WindowCount(); ++j) {
        fw::Window* w = app->WindowAt(j);
        if (static_cast<int64_t>(carbon::windowRefOf(w)) == *pointer)
            return w;
    }
    return nullptr;
}

bool WindowMenuItem::Action()
{
    if (fw::Window* w = Window())
        w->Show();
    return true;
}

void WindowMenuItem::EnableMenu()
{
    if (fw::Window* w = Window())
        Text = w->Title();
}

// Class-wide flags shared by every Window menu: the title is set, the relocation is done, and the
// OS handler is installed.
bool WindowMenu::LocalizedTextSet = false;
bool WindowMenu::relocationPerformed = false;
bool WindowMenu::isRegistered = false;
carbon::OSStatus (*WindowMenu::CallbackUPP)(carbon::EventHandlerCallRef, carbon::EventRef, void*) = nullptr;

// The commands take indexes 0 to 2, and Bring All to Front plus a separator go at the end; window
// items are added after these.
WindowMenu::WindowMenu()
{
    RegisterForcarbonEvents();
    Insert(0, new WindowMinimizeMenuItem());
    Insert(1, new WindowZoomMenuItem());
    Insert(2, new SeparatorMenuItem());
    Append(new WindowBringAllToFrontMenuItem());
    Append(new SeparatorMenuItem());
}

void WindowMenu::setSharedStateForTests(bool localizedTextSet, bool relocated)
{
    LocalizedTextSet = localizedTextSet;
    relocationPerformed = relocated;
}

// The title is set first, then the relocation runs before pruning and adding, since the relocation
// counts positions from index 3.
void WindowMenu::EnableMenu()
{
    if (!LocalizedTextSet) {
        Text = LocalizedText();
        LocalizedTextSet = true;
    }
    RelocateApplicationSpecificMenuItems();
    RemoveDeadWindowMenuItems();
    AddNewWindows();
}

// Runs once per process. Every item not of the menu's own kinds moves, in order, to index 3 and
// on, with a new separator after them. For example, Minimize, Zoom, -, Foo, Bring All, - becomes
// Minimize, Zoom, -, Foo, -, Bring All, -.
void WindowMenu::RelocateApplicationSpecificMenuItems()
{
    if (relocationPerformed)
        return;
    std::vector<fw::MenuItem*> collected;
    for (int i = 0; i < Count(); ++i) {
        fw::MenuItem* item = Item(i);
        const bool own = dynamic_cast<WindowMinimizeMenuItem*>(item) || dynamic_cast<WindowZoomMenuItem*>(item) ||
            dynamic_cast<WindowBringAllToFrontMenuItem*>(item) || dynamic_cast<WindowMenuItem*>(item) ||
            dynamic_cast<SeparatorMenuItem*>(item);
        if (!own)
            collected.push_back(item);
    }
    if (!collected.empty()) {
        Insert(3, new SeparatorMenuItem());
        for (std::size_t k = 0; k < collected.size(); ++k) {
            std::unique_ptr<fw::MenuItem> moved = Detach(IndexOf(collected[k]));
            Insert(3 + static_cast<int>(k), moved.release());
        }
    }
    relocationPerformed = true;
}

void WindowMenu::RemoveDeadWindowMenuItems()
{
    // Walks backward so that removing an item does not shift the ones still to be checked.
    for (int i = Count() - 1; i >= 0; --i) {
        auto* item = dynamic_cast<WindowMenuItem*>(Item(i));
        if (item && !item->Window())
            Remove(i);
    }
}

void WindowMenu::AddNewWindows()
{
    // insertAt counts every non-window item. Because it stays fixed during the loop, two new
    // windows A then B end up as B above A.
    std::set<fw::Window*> listed;
    int insertAt = 0;
    for (int i = 0; i < Count(); ++i) {
        if (auto* item = dynamic_cast<WindowMenuItem*>(Item(i)))
            listed.insert(item->Window());
        else
            ++insertAt;
    }
    fw::Application* app = fw::Application::instance();
    if (!app)
        return;
    // each new item goes right below the commands, above those already listed
    for (int j = 0; j < app->WindowCount(); ++j) {
        fw::Window* w = app->WindowAt(j);
        if (auto* optOut = dynamic_cast<WindowMenuWindow*>(w); optOut && !optOut->ListInWindowMenu())
            continue;
        if (w->FrameKind != fw::Window::Document)
            continue;
        if (listed.count(w))
            continue;
        Insert(insertAt, new WindowMenuItem(w));
        listed.insert(w);
    }
}

// Installs the handler for the menu enable-items event on the application target. isRegistered is
// set only when the install succeeds, so a failed status is also retried later.
void WindowMenu::RegisterForcarbonEvents()
{
    if (isRegistered)
        return;
    try {
        const carbon::EventTargetRef target = SOFT(GetApplicationEventTarget)();
        if (target == 0)
            return;
        if (!CallbackUPP)
            CallbackUPP = SOFT(NewEventHandlerUPP)(&WindowMenu::HandlecarbonEvent);
        const carbon::EventTypeSpec types[] = {{OSTypeToUInt32("menu"), carbon::kEventMenuEnableItems}};
        const carbon::OSStatus status =
            SOFT(InstallEventHandler)(target, CallbackUPP, std::size(types), types, nullptr, nullptr);
        if (status == carbon::noErr)
            isRegistered = true;
    } catch (const fw::FunctionNotFoundException&) {
        // nothing registered; the next Window menu tries again
    }
}

uint32_t WindowMenu::OSTypeToUInt32(const fw::String& type) { return carbon::fourCC(type); }

// Reacts only when the menu's title equals the OS's localized Window title. It then marks each
// window item of the framework menu with that title at the same place in the OS menu: framework
// index i is OS item i + 1, so index 6 marks item 7.
carbon::OSStatus WindowMenu::HandlecarbonEvent(carbon::EventHandlerCallRef, carbon::EventRef event, void*)
{
    carbon::MenuRef menu = 0;
    SOFT(GetEventParameter)
    (event, carbon::kEventParamDirectObject, carbon::typeMenuRef, nullptr, sizeof(menu), nullptr, &menu);
    carbon::CFStringRef titleRef = 0;
    if (SOFT(CopyMenuTitleAsCFString)(menu, &titleRef) != carbon::noErr)
        return carbon::eventNotHandledErr;
    const fw::String title = carbon::takeText(titleRef);
    if (!fw::textEquals(title, LocalizedText()))
        return carbon::eventNotHandledErr;
    fw::MenuItem* found = FindMenu(title);
    if (!found)
        return carbon::eventNotHandledErr;
    for (int i = 0; i < found->Count(); ++i) {
        auto* item = dynamic_cast<WindowMenuItem*>(found->Item(i));
        fw::Window* w = item ? item->Window() : nullptr;
        if (!w)
            continue;
        const carbon::WindowRef ref = carbon::windowRefOf(w);
        const auto number = static_cast<carbon::MenuItemIndex>(i + 1);
        if (ref == SOFT(FrontNonFloatingWindow)())
            SOFT(SetItemMark)(menu, number, carbon::checkMark);
        else if (SOFT(IsWindowCollapsed)(ref))
            SOFT(SetItemMark)(menu, number, carbon::diamondMark);
        else
            SOFT(SetItemMark)(menu, number, carbon::noMark);
    }
    // the other handlers still see the event
    return carbon::eventNotHandledErr;
}

// Copies the title of a throwaway standard Window menu, releasing the menu first. The result is
// empty when creation fails or a function is missing.
fw::String WindowMenu::LocalizedText()
{
    try {
        carbon::MenuRef menu = 0;
        if (SOFT(CreateStandardWindowMenu)(0, &menu) != carbon::noErr || menu == 0)
            return fw::String();
        carbon::CFStringRef title = 0;
        SOFT(CopyMenuTitleAsCFString)(menu, &title);
        SOFT(CFRelease)(menu);
        return carbon::takeText(title);
    } catch (const fw::FunctionNotFoundException&) {
        return fw::String();
    }
}

// Returns the first top-level menu bar entry whose text equals title, or null without an
// application or a menu bar.
fw::MenuItem* WindowMenu::FindMenu(const fw::String& title)
{
    fw::Application* app = fw::Application::instance();
    fw::MenuBar* bar = app ? app->MenuBar() : nullptr;
    if (!bar)
        return nullptr;
    for (int i = 0; i < bar->Count(); ++i) {
        if (fw::textEquals(bar->Item(i)->Text, title))
            return bar->Item(i);
    }
    return nullptr;
}
