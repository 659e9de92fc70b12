#!/usr/bin/python3
"""Finds the program's controls by accessible name in the AT-SPI tree, for the end-to-end scripts.

    a11y.py where NAME [ROLE] [SECONDS]   waits until a showing control of that name (and role, if
                                          given; "" for any) is in the tree, enabled and not
                                          covered, prints its centre on the screen as "X Y"
    a11y.py at NAME [ROLE] [SECONDS]      the same for a showing control, covered or not
    a11y.py box NAME [ROLE] [SECONDS]     the same, its place on the screen as "X Y WIDTH HEIGHT"
    a11y.py gone NAME [ROLE] [SECONDS]    waits until no showing control has that name
    a11y.py text NAME [ROLE] [SECONDS]    waits for a showing control of that name, prints its
                                          text (its value for a text field)
    a11y.py reads TEXT [ROLE] [SECONDS]   waits for a showing node (of that role) whose own text
                                          holds TEXT, as a reader would say it; prints its role
    a11y.py act NAME [ROLE] [SECONDS]     waits for a showing control of that name and does its
                                          first action (a link's "jump", a button's "press")
    a11y.py dump                          prints the tree of every application, for a reader
    a11y.py ask QUESTION [NAME]           answers at once, one item a line (tabs in serve):
                                            focus     role|name of what has the keyboard
                                            selected  the selected items of the list NAME
                                            items     every item of the list NAME
                                            menu      the items of the open menus
                                            enabled   whether the control NAME is enabled: yes/no
                                            combo     the name of the showing combo box
                                            focusable role|name of every control that takes
                                                      the focus
                                          status 3 when no showing list is named NAME
    a11y.py serve REQUESTS ANSWERS        answers the commands above, one a line of the fifo
                                          REQUESTS, fields split by tabs, with "STATUS ANSWER"
                                          lines on the fifo ANSWERS, so a script pays the start once

Names compare exactly; a NAME that starts with "~" matches the names containing the rest.
Waits poll every 50 ms up to SECONDS (30 by default); a control never found ends with status 1
and the names that were there on stderr.
"""
import sys
import time

Atspi = None


def load():
    """Loads the bindings and reaches the accessibility bus, starting it when it is not running
    (the program then joins it)."""
    global Atspi
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi as module

    Atspi = module
    Atspi.get_desktop(0).get_child_count()

POLL = 0.05


def showing(node):
    try:
        states = node.get_state_set()
        return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)
    except Exception:
        return False


def walk(node, depth=0, leaves=()):
    """Every showing node under node, with its depth; a node that vanishes while read is left.
    The children of a node whose role is in leaves are not read."""
    yield node, depth
    if leaves and role_name(node) in leaves:
        return
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is not None and showing(child):
            yield from walk(child, depth + 1, leaves)


def applications():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None:
            yield app


def role_name(node):
    try:
        return node.get_role_name()
    except Exception:
        return "?"


def name_of(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def matches(node, name, role):
    n = name_of(node)
    if name.startswith("~"):
        ok = name[1:] in n
    else:
        ok = n == name
    return ok and (not role or role_name(node) == role)


def lineage(node):
    """node and its ancestors up to its application."""
    chain = []
    while node is not None and len(chain) < 100:
        chain.append(node)
        try:
            node = node.get_parent()
        except Exception:
            break
    return chain


def contains(node, x, y):
    try:
        box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    except Exception:
        return False
    return box.x <= x < box.x + box.width and box.y <= y < box.y + box.height


def reachable(node):
    """Whether a click at node's centre lands on it: nothing drawn above it covers that point,
    that is no showing sibling after it, or after one of its ancestors, in its parent's order
    (such as the picture of a page that turns). The toolkit's own hit test takes the first
    child that holds a point rather than the topmost, so it cannot tell."""
    try:
        x, y = centre(node)
    except Exception:
        return False
    chain = lineage(node)
    for child, parent in zip(chain, chain[1:-1]):
        try:
            count = parent.get_child_count()
            index = child.get_index_in_parent()
        except Exception:
            return False
        for i in range(index + 1, count):
            try:
                above = parent.get_child_at_index(i)
            except Exception:
                continue
            if above is not None and showing(above) and contains(above, x, y):
                return False
    return True


def enabled(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.ENABLED)
    except Exception:
        return False


def find(name, role, clickable=False):
    for app in applications():
        for node, _ in walk(app):
            if node is not app and matches(node, name, role):
                if not clickable or (enabled(node) and reachable(node)):
                    return node
    return None


def names():
    seen = []
    for app in applications():
        for node, _ in walk(app):
            n = name_of(node)
            if n:
                seen.append("%s (%s)" % (n, role_name(node)))
    return seen


def wait_for(name, role, seconds, present=True, clickable=False):
    deadline = time.monotonic() + seconds
    while True:
        node = find(name, role, clickable)
        if (node is not None) == present:
            return node
        if time.monotonic() > deadline:
            return False
        time.sleep(POLL)


def centre(node):
    box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    return box.x + box.width // 2, box.y + box.height // 2


def text_of(node):
    if "Text" in node.get_interfaces():
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    return name_of(node)


def reading(text, role):
    for app in applications():
        for node, _ in walk(app):
            if node is app or (role and role_name(node) != role):
                continue
            try:
                said = text_of(node)
            except Exception:
                continue
            if text in said:
                return node
    return None


def wait_reading(text, role, seconds):
    deadline = time.monotonic() + seconds
    while True:
        node = reading(text, role)
        if node is not None or time.monotonic() > deadline:
            return node
        time.sleep(POLL)


def dump():
    for app in applications():
        for node, depth in walk(app):
            try:
                box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
                where = "%d,%d %dx%d" % (box.x, box.y, box.width, box.height)
            except Exception:
                where = "-"
            print("%s%s '%s' %s" % ("  " * depth, role_name(node), name_of(node), where))


def ask(question, name):
    """The answer to one question of a script that checks a state itself: status and lines."""
    S = Atspi.StateType
    # each node read is a round trip to the program: the items of lists and menus are read only
    # where a question is about them
    shown = [node for app in applications() for node, _ in walk(app, leaves=("list", "popup menu", "menu"))
             if node is not app]
    if question in ("selected", "items"):
        lists = [n for n in shown if name_of(n) == name and role_name(n) == "list"]
        if not lists:
            return 3, []
        # every item, those scrolled out of sight too
        items = [lists[0].get_child_at_index(i) for i in range(lists[0].get_child_count())]
        return 0, [name_of(i) for i in items
                   if i is not None and (question == "items" or i.get_state_set().contains(S.SELECTED))]
    controls = [n for n in shown if role_name(n) != "menu item"]
    if question == "focus":
        return 0, ["%s|%s" % (role_name(n), name_of(n)) for n in controls
                   if n.get_state_set().contains(S.FOCUSED)]
    if question == "focusable":
        return 0, ["%s|%s" % (role_name(n), name_of(n)) for n in controls
                   if n.get_state_set().contains(S.FOCUSABLE)]
    if question == "menu":
        return 0, [name_of(n.get_child_at_index(i)) for n in shown
                   if role_name(n) in ("popup menu", "menu") for i in range(n.get_child_count())]
    if question == "enabled":
        return 0, ["yes" if any(name_of(n) == name and enabled(n) for n in shown) else "no"]
    if question == "combo":
        return 0, [name_of(n) for n in shown if role_name(n) == "combo box"]
    return 2, ["no question " + question]


def run(args):
    """One command; returns its status and its answer line."""
    command = args[0] if args else ""
    if command == "dump":
        dump()
        return 0, ""
    if command == "ask" and len(args) > 1:
        try:
            status, lines = ask(args[1], args[2] if len(args) > 2 else "")
        except Exception as error:
            # a node that vanished while read: the script asks again
            return 4, str(error)
        return status, "\t".join(lines) if lines else ""
    if command not in ("where", "at", "box", "gone", "text", "reads", "act") or len(args) < 2:
        return 2, "usage: " + " ".join(args)
    name = args[1]
    role = args[2] if len(args) > 2 else ""
    seconds = float(args[3]) if len(args) > 3 and args[3] else 30.0
    if command == "gone":
        if wait_for(name, role, seconds, present=False) is False:
            return 1, "still showing: %s" % name
        return 0, ""
    if command == "reads":
        node = wait_reading(name, role, seconds)
        if node is None:
            return 1, "nothing reads '%s'; showing: %s" % (name, "; ".join(names()))
        return 0, role_name(node)
    node = wait_for(name, role, seconds, clickable=command == "where")
    if node is False:
        return 1, "no control named '%s'%s; showing: %s" % (name, " (%s)" % role if role else "", "; ".join(names()))
    if command in ("where", "at"):
        return 0, "%d %d" % centre(node)
    if command == "act":
        if "Action" not in node.get_interfaces() or Atspi.Action.get_n_actions(node) < 1:
            return 1, "'%s' has no action" % name
        if not Atspi.Action.do_action(node, 0):
            return 1, "'%s' refused its action" % name
        return 0, Atspi.Action.get_action_name(node, 0)
    if command == "box":
        box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
        return 0, "%d %d %d %d" % (box.x, box.y, box.width, box.height)
    return 0, text_of(node).replace("\n", " ")


def serve(requests, answers):
    """Answers one command per line of the fifo requests (fields split by tabs) with one line
    "STATUS ANSWER" on the fifo answers, until the requests end."""
    with open(requests) as inp, open(answers, "w") as out:
        # the fifos first, so the script goes on while the bindings load
        load()
        for line in inp:
            status, answer = run(line.rstrip("\n").split("\t"))
            out.write("%d %s\n" % (status, answer))
            out.flush()


def main(argv):
    if len(argv) == 4 and argv[1] == "serve":
        serve(argv[2], argv[3])
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    load()
    status, answer = run(argv[1:])
    if answer:
        print(answer.replace("\t", "\n") if argv[1] == "ask" else answer, file=sys.stderr if status else sys.stdout)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
