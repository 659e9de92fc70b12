#pragma once

#include "framework/Toolbar.h"

// The main window's toolbar.
class Toolbar1 : public fw::Toolbar {
public:
    explicit Toolbar1(fw::Window* owner);
    fw::ToolButton* ToolItem3;
    fw::ToolButton* ToolItem1;
    fw::ToolButton* ToolItem4;
    fw::ToolButton* ToolItem7;
    fw::ToolButton* ToolItem6;
    fw::ToolButton* ToolItem8;
    fw::ToolButton* ToolItem2;
    fw::ToolButton* ToolItem5;
    fw::ToolButton* ToolItem9;
};

// The help window's toolbar: back and forward.
class ToolbarHelp : public fw::Toolbar {
public:
    explicit ToolbarHelp(fw::Window* owner);
    fw::ToolButton* ToolItem1;
    fw::ToolButton* ToolItem2;
};

// The preferences window's toolbar: one toggle per page.
class ToolbarPREF : public fw::Toolbar {
public:
    explicit ToolbarPREF(fw::Window* owner);
    fw::ToolButton* ToolItem1;
    fw::ToolButton* ToolItem2;
};
