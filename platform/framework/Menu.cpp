/*
 * Keeps a tree of menu items in which each item owns its children, and each child points back to
 * its parent. Inserting or detaching a child reports the item to the running Application through
 * menuChanged; setting an item's text or other fields reports nothing. Items are found by Name,
 * depth-first, or checked by identity. A Quit item quits unless its ActionEvent handles the
 * choice.
 */
#include "framework/Menu.h"

#include "framework/Application.h"

namespace fw {

MenuItem::MenuItem() = default;

MenuItem::MenuItem(const String& text)
    : Text(text)
{ }

MenuItem::~MenuItem() = default;

void MenuItem::Append(MenuItem* item) { Insert(Count(), item); }

void MenuItem::Insert(int index, MenuItem* item)
{
    if (!item)
        return;
    // Out-of-range positions are clamped rather than refused. Insert(10, item) on an item with
    // three children appends at 3, and a negative index inserts first.
    index = std::max(0, std::min(index, Count()));
    item->m_parent = this;
    m_items.insert(m_items.begin() + index, std::unique_ptr<MenuItem>(item));
    changed();
}

std::unique_ptr<MenuItem> MenuItem::Detach(int index)
{
    // An index out of range returns null and reports no change.
    if (index < 0 || index >= Count())
        return nullptr;
    std::unique_ptr<MenuItem> out = std::move(m_items[static_cast<std::size_t>(index)]);
    m_items.erase(m_items.begin() + index);
    out->m_parent = nullptr;
    changed();
    return out;
}

// The returned owner is dropped at once, so the item is destroyed.
void MenuItem::Remove(int index) { Detach(index); }

// An item that is not a direct child gives -1 from IndexOf, and nothing is removed.
void MenuItem::Remove(MenuItem* item) { Detach(IndexOf(item)); }

String MenuItem::CommandKey() const
{
    const String prefix = "Cmd+";
    // The shortcut must be longer than the prefix. "Cmd+P" gives "P", while "Cmd+" alone or any
    // other shortcut gives an empty string.
    if (KeyboardShortcut.size() > prefix.size() && textEquals(KeyboardShortcut.substr(0, prefix.size()), prefix))
        return KeyboardShortcut.substr(prefix.size());
    return String();
}

void MenuItem::setCommandKey(const String& key) { KeyboardShortcut = key.empty() ? String() : "Cmd+" + key; }

MenuItem* MenuItem::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

MenuItem* MenuItem::Child(const String& name) const
{
    for (const auto& item : m_items) {
        if (textEquals(item->Name, name))
            return item.get();
    }
    return nullptr;
}

int MenuItem::IndexOf(const MenuItem* item) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[static_cast<std::size_t>(i)].get() == item)
            return i;
    }
    return -1;
}

bool MenuItem::Action() { return ActionEvent ? ActionEvent() : false; }

// Searches depth-first in pre-order: this item, then each child's whole subtree before the next
// child.
MenuItem* MenuItem::Find(const String& name)
{
    if (textEquals(Name, name))
        return this;
    for (const auto& item : m_items) {
        if (MenuItem* found = item->Find(name))
            return found;
    }
    return nullptr;
}

bool MenuItem::Holds(const MenuItem* item) const
{
    if (item == this)
        return true;
    for (const auto& child : m_items) {
        if (child->Holds(item))
            return true;
    }
    return false;
}

void MenuItem::changed()
{
    // Items changed while no Application instance exists report nothing.
    if (Application* app = Application::instance())
        app->menuChanged(this);
}

bool QuitMenuItem::Action()
{
    // A handled ActionEvent stops the quit. Either way the choice counts as handled.
    if (MenuItem::Action())
        return true;
    if (Application* app = Application::instance())
        app->Quit(0);
    return true;
}

} // namespace fw
