#pragma once

#include "framework/Menu.h"

// A menu item that sends one of the system's standard window commands.
class MacWindowActionMenuItem : public fw::MenuItem {
public:
    MacWindowActionMenuItem();
    bool Action() override;
    // The command identifier; empty for a plain item (the bar's Close item).
    virtual fw::String GetCommandID() { return fw::String(); }
};

// The Window menu of both bars: Minimize, Zoom, separator, ..., Bring All to Front, separator.
class WindowMenu : public fw::MenuItem {
public:
    WindowMenu();
};
