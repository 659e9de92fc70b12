#pragma once

#include "framework/Text.h"

#include <cstdint>
#include <functional>
#include <memory>

// One menu of the OS's Menu Manager. The object holds one retain count on its menu for
// its whole life, or no menu at all; a failed OS call is reported through MacOSError,
// never by an exception.
class MacMenu {
public:
    struct Events {
        // After Show: the menu that holds the chosen item (this object, or a new object over
        // the submenu) and the item's number in it.
        std::function<void(MacMenu& menu, int32_t item)> Action;
        // Whenever the object takes hold of a menu, inside its constructor.
        std::function<void()> Open;
        std::function<void(const fw::String& methodName, const fw::String& functionName, int32_t errorCode)> MacOSError;
    };

    // A new empty menu (menu ID 37).
    explicit MacMenu(Events events = {});
    // Takes hold of a menu the OS handed out; 0 gives an object without a menu.
    explicit MacMenu(int32_t ref, Events events = {});
    // A separate copy of another object's menu; none when other is null or has no menu.
    explicit MacMenu(const MacMenu* other, Events events = {});
    ~MacMenu();
    MacMenu(const MacMenu&) = delete;
    MacMenu& operator=(const MacMenu&) = delete;

    // The handlers; those given to a constructor already saw its events.
    Events events;

    // Item numbers are the OS's: 1 = the first item.
    fw::String Text(int32_t index);
    void setText(int32_t index, const fw::String& value);
    int32_t Count();
    void Append(const fw::String& text);
    void Insert(int32_t index, const fw::String& text);
    void Remove(int32_t index);
    fw::String TextFont();
    void setTextFont(const fw::String& name);
    int32_t TextSize();
    void setTextSize(int32_t size);
    // A new object over the item's submenu; null when it has none or on failure.
    std::shared_ptr<MacMenu> Submenu(int32_t index);
    // Attaches sub's menu to the item; null or a menu-less sub changes nothing.
    void setSubmenu(int32_t index, const MacMenu* sub);
    bool Checked(int32_t index);
    void setChecked(int32_t index, bool value);
    // Pops the menu up at (x, y) in the front window and raises Action for a choice.
    void Show(int32_t x, int32_t y);
    // A system icon named by its four-character type.
    void setIcon(int32_t index, const fw::String& type);
    bool Underline(int32_t index);
    void setUnderline(int32_t index, bool value);
    bool Enabled(int32_t index);
    void setEnabled(int32_t index, bool value);
    bool Bold(int32_t index);
    void setBold(int32_t index, bool value);
    bool Italic(int32_t index);
    void setItalic(int32_t index, bool value);
    int32_t Indent(int32_t index);
    void setIndent(int32_t index, int32_t level);

    // The object where an Int32 is expected: its menu reference.
    int32_t Operator_Convert() const { return Ref; }
    operator int32_t() const { return Ref; }

private:
    void takeHold(int32_t ref);
    void giveUpCreationCount(int32_t& ref);
    void raiseError(const char* methodName, const char* functionName, int32_t status);
    // The menu with the ID: menu itself, or a new object over a submenu, depth first.
    static std::shared_ptr<MacMenu> FindMenu(const std::shared_ptr<MacMenu>& menu, int32_t menuID);
    void SetTextStyle(int32_t index, int32_t style, bool on);
    uint8_t TextStyle(int32_t index);

    int32_t Ref = 0;
    int32_t LastMenuIDAssigned = 0;
};
