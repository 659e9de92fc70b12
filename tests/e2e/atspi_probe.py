#!/usr/bin/python3
"""Reads the program's accessibility tree as a screen reader does (AT-SPI) and answers one
question per run, for the end-to-end scripts:

  focus                   role and name of the object that has the keyboard
  selected NAME           the selected item of the showing list named NAME
  items NAME              the items of the showing list named NAME, one a line
  menu                    the items of the open pop-up menus, one a line
  enabled NAME            whether the showing object named NAME is enabled (yes/no)
  combo                   the name of the showing combo box
  focusable               every showing object that takes the focus: role|name, one a line

Exits 2 when the program is not in the tree (yet)."""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

S = Atspi.StateType


def program():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "Lunavelt":
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        n = node.get_child_count()
    except Exception:
        return
    for i in range(n):
        yield from walk(node.get_child_at_index(i), depth + 1)


def has(node, *states):
    s = node.get_state_set()
    return all(s.contains(x) for x in states)


def showing_named(app, name, role=None):
    for n in walk(app):
        if n.get_name() == name and has(n, S.SHOWING) and (role is None or n.get_role_name() == role):
            return n
    return None


def main():
    app = program()
    if app is None:
        sys.exit(2)
    what = sys.argv[1]
    arg = sys.argv[2] if len(sys.argv) > 2 else ""
    if what == "focus":
        for n in walk(app):
            if has(n, S.FOCUSED) and n.get_role_name() not in ("list item", "menu item"):
                print("%s|%s" % (n.get_role_name(), n.get_name()))
    elif what in ("selected", "items"):
        lst = showing_named(app, arg, "list")
        if lst is None:
            sys.exit(3)
        for i in range(lst.get_child_count()):
            item = lst.get_child_at_index(i)
            if what == "items" or has(item, S.SELECTED):
                print(item.get_name())
    elif what == "menu":
        for n in walk(app):
            if n.get_role_name() in ("popup menu", "menu") and has(n, S.SHOWING):
                for i in range(n.get_child_count()):
                    print(n.get_child_at_index(i).get_name())
    elif what == "enabled":
        n = showing_named(app, arg)
        print("yes" if n is not None and has(n, S.ENABLED) else "no")
    elif what == "combo":
        for n in walk(app):
            if n.get_role_name() == "combo box" and has(n, S.SHOWING):
                print(n.get_name())
    elif what == "focusable":
        for n in walk(app):
            if has(n, S.FOCUSABLE, S.SHOWING) and n.get_role_name() not in ("list item", "menu item"):
                print("%s|%s" % (n.get_role_name(), n.get_name()))


main()
