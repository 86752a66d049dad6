#!/usr/bin/python3
"""Another application that owns the clipboard, as a screenshot tool or an
editor would after a copy: `image W H` offers a W x H picture (GTK offers it
as image/png and the other image types it can write, and no text), `text
WORDS` offers text. Prints "owned" once it holds
the clipboard and keeps it until ended."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402


def picture(width, height):
    pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, width, height)
    pixbuf.fill(0x3366ccff)
    return pixbuf


def main():
    kind, args = sys.argv[1], sys.argv[2:]
    # A window of its own: on Wayland a client sets the selection for the
    # seat it has input from, as a real application does after a copy.
    window = Gtk.Window(title="clipboard owner")
    window.set_default_size(200, 100)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)

    def own():
        if kind == "image":
            clipboard.set_image(picture(int(args[0]), int(args[1])))
        else:
            clipboard.set_text(" ".join(args), -1)
        print("owned", flush=True)
        return False

    # Once the window has the focus: on Wayland the compositor takes a
    # selection only from a client that had input; after 3 s at the latest.
    owned = []

    def once(*_):
        if not owned:
            owned.append(True)
            own()
        return False

    window.connect("focus-in-event", once)
    GLib.timeout_add(3000, once)
    Gtk.main()


if __name__ == "__main__":
    main()
