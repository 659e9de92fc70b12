#pragma once

#include "carbon/CarbonTypes.h"

#include "framework/Menu.h"

namespace fw {
class Window;
}

// A window class that implements this is listed in the Window menu only while it says so.
class WindowMenuWindow {
public:
    virtual ~WindowMenuWindow() = default;
    virtual bool ListInWindowMenu() = 0;
};

// A menu item that sends one of the OS's standard window commands, named by its HI command
// ID, under the text of the OS's own Window menu. The plain item has no command: choosing
// it sends nothing and counts as handled (the bars' Close item, which the windows serve).
class MacWindowActionMenuItem : public fw::MenuItem {
public:
    MacWindowActionMenuItem();
    // Sends the command; handled in every case.
    bool Action() override;

    // Events; the plain item answers none of them.
    virtual void Open() { }
    virtual fw::String GetCommandID() { return fw::String(); }
    virtual void SendingCommand() { }
    virtual void CommandSent() { }

protected:
    // Subclasses construct in their own body, so that their events answer.
    struct Deferred { };
    explicit MacWindowActionMenuItem(Deferred);
    void construct();

private:
    static fw::String LocalizedText(const fw::String& commandID);
    static void SendCommand(const fw::String& commandID);
};

class WindowBringAllToFrontMenuItem : public MacWindowActionMenuItem {
public:
    WindowBringAllToFrontMenuItem();
    fw::String GetCommandID() override { return "bfrt"; }
    void EnableMenu() override;
};

class WindowMinimizeMenuItem : public MacWindowActionMenuItem {
public:
    WindowMinimizeMenuItem();
    void Open() override;
    fw::String GetCommandID() override { return "mini"; }
    void EnableMenu() override;
};

class WindowZoomMenuItem : public MacWindowActionMenuItem {
public:
    WindowZoomMenuItem();
    fw::String GetCommandID() override { return "zoom"; }
    void SendingCommand() override;
    void EnableMenu() override;

private:
    static void SetState(fw::Window* w);
};

class SeparatorMenuItem : public fw::MenuItem {
public:
    SeparatorMenuItem();
};

// One window of the application; it keeps the window's OS pointer, not the window.
class WindowMenuItem : public fw::MenuItem {
public:
    explicit WindowMenuItem(fw::Window* w);
    // Brings the window to the front; handled in every case.
    bool Action() override;
    // Takes the window's title.
    void EnableMenu() override;
    // The window the item stands for; null once it is gone.
    fw::Window* Window() const;
};

// The Window menu of both bars: the standard window commands, the items the bar adds,
// and the application's document windows, rebuilt each time the menu is brought up to
// date. A Carbon handler marks the front window's item and those of minimised windows.
class WindowMenu : public fw::MenuItem {
public:
    WindowMenu();
    void EnableMenu() override;

    // Sets the class-wide title and relocation flags (tests only: bars of their own start
    // from false, false).
    static void setSharedStateForTests(bool localizedTextSet, bool relocated);

private:
    void RelocateApplicationSpecificMenuItems();
    void RemoveDeadWindowMenuItems();
    void AddNewWindows();

    static void RegisterForcarbonEvents();
    static uint32_t OSTypeToUInt32(const fw::String& type);
    static carbon::OSStatus HandlecarbonEvent(carbon::EventHandlerCallRef callRef, carbon::EventRef event,
                                              void* userData);
    static fw::String LocalizedText();
    static fw::MenuItem* FindMenu(const fw::String& title);

    // Shared by every Window menu, so by both bars.
    static bool LocalizedTextSet;
    static bool relocationPerformed;
    static bool isRegistered;
    static carbon::OSStatus (*CallbackUPP)(carbon::EventHandlerCallRef, carbon::EventRef, void*);
};
