#!/usr/bin/python3
"""Another application's window to drag a file from, as a file manager
offers one: the whole window is a drag source of text/uri-list holding the
file named by the only argument. Prints "ready" once it is shown."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    uri = GLib.filename_to_uri(sys.argv[1], None)
    window = Gtk.Window(title="drag source")
    window.set_default_size(160, 120)
    window.move(0, 0)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()

    def get(_widget, _context, selection, _info, _time):
        selection.set_uris([uri])

    box.connect("drag-data-get", get)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: print("ready", flush=True))
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
