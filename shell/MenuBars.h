#pragma once

#include "framework/Menu.h"

// The French and the English menu bar: the same menus and item Names, so a handler
// bound by Name serves both.
class MenuBar1 : public fw::MenuBar {
public:
    MenuBar1();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    void Untitled4();
};

class MenuBarEN : public fw::MenuBar {
public:
    MenuBarEN();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    void Untitled4();
};

// One instance each for the whole run.
MenuBar1* MenuBar1();
MenuBarEN* MenuBarEN();
