#!/usr/bin/python3
"""Listens on the accessibility bus as a screen reader does, for bench/engine_cost.sh: says a
reader runs (org.a11y.Status ScreenReaderEnabled), takes the events a reader takes and asks each
event's source its name and role, as a reader does before it speaks. Writes "ready" to the file
READY once it listens; the events it had to SUMMARY when it ends (SIGTERM).

    reader_listener.py READY SUMMARY
"""
import signal
import subprocess
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = [
    "object:children-changed", "object:text-changed", "object:state-changed",
    "object:property-change", "object:text-caret-moved", "object:text-selection-changed",
    "object:active-descendant-changed", "object:selection-changed", "object:value-changed",
    "object:text-attributes-changed", "object:row-reordered", "object:column-reordered",
    "document:load-complete", "document:reload", "document:load-stopped",
    "window:activate", "window:deactivate", "window:create", "focus:",
]
count = 0


def heard(event):
    global count
    count += 1
    try:
        source = event.source
        source.get_name()
        source.get_role_name()
    except Exception:
        pass


def main():
    ready, summary = sys.argv[1], sys.argv[2]
    Atspi.get_desktop(0).get_child_count()  # starts the bus when it does not run
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                    "ScreenReaderEnabled", "<true>"], check=True, stdout=subprocess.DEVNULL)
    listener = Atspi.EventListener.new(heard)
    for e in EVENTS:
        listener.register(e)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    with open(ready, "w") as f:
        f.write("ready\n")
    loop.run()
    with open(summary, "w") as f:
        f.write("%d events\n" % count)


main()
