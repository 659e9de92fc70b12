#pragma once

#include "framework/Text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace fw {

// A menu item of the framework's menu model; the menu bar is rendered from it.
class MenuItem {
public:
    enum class Role { Normal, ApplicationMenu, Preferences, Quit };

    MenuItem();
    explicit MenuItem(const String& text);
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    String Name;
    String Text;
    String KeyboardShortcut; // "Cmd+P"; Cmd is the Control key here
    bool AutoEnable = true;
    bool Enabled = true;
    bool Checked = false; // the framework's own check; the OS menu's marks are apart
    // Free for the program: nothing, an integer or a text.
    std::variant<std::monostate, int64_t, String> Tag;

    // The key pressed with Cmd; the same shortcut as KeyboardShortcut "Cmd+key".
    String CommandKey() const;
    void setCommandKey(const String& key);

    // Takes ownership.
    void Append(MenuItem* item);
    void Insert(int index, MenuItem* item);
    // Detaches and returns the item; the caller owns it.
    std::unique_ptr<MenuItem> Detach(int index);
    void Remove(int index);
    // Removes (and destroys) the direct child that is this very item.
    void Remove(MenuItem* item);
    int Count() const { return static_cast<int>(m_items.size()); }
    MenuItem* Item(int index) const;
    // First direct child whose Name matches (case-insensitive); null when none.
    MenuItem* Child(const String& name) const;
    int IndexOf(const MenuItem* item) const;
    MenuItem* Parent() const { return m_parent; }

    bool IsSeparator() const { return Text == "-"; }
    virtual Role role() const { return Role::Normal; }

    // The item's own action event: the last stop of a menu command. True = handled.
    virtual bool Action();
    std::function<bool()> ActionEvent;
    // Raised when the menu holding this item is about to open.
    virtual void EnableMenu() { }

    // Finds an item by Name anywhere below this one.
    MenuItem* Find(const String& name);
    // Whether the item is this one or lies anywhere below it (by identity).
    bool Holds(const MenuItem* item) const;

protected:
    // Tells the installed bar that the menu changed so its widgets are rebuilt.
    void changed();

private:
    MenuItem* m_parent = nullptr;
    std::vector<std::unique_ptr<MenuItem>> m_items;
};

// Shown in the application menu (first menu of the bar).
class AppleMenuItem : public MenuItem {
public:
    using MenuItem::MenuItem;
    Role role() const override { return Role::ApplicationMenu; }
};

class PrefsMenuItem : public MenuItem {
public:
    using MenuItem::MenuItem;
    Role role() const override { return Role::Preferences; }
};

// Quits the application when chosen and nobody handled it.
class QuitMenuItem : public MenuItem {
public:
    using MenuItem::MenuItem;
    Role role() const override { return Role::Quit; }
    bool Action() override;
};

class MenuBar : public MenuItem {
public:
    MenuBar() = default;
};

} // namespace fw
