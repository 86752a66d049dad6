#!/usr/bin/python3
"""Another application that owns the clipboard, as a screenshot tool or an
editor would after a copy: `image W H` offers a W x H picture (GTK 3 offers
it as image/png and the other image types it can write, and no text); `png W
H` offers it as image/png alone, as a GTK 4 screenshot tool does; `text
WORDS` offers text. Prints "owned" once it holds the clipboard and keeps it
until ended."""

import sys

import gi

KIND = sys.argv[1]
gi.require_version("Gdk", "4.0" if KIND == "png" else "3.0")
gi.require_version("Gtk", "4.0" if KIND == "png" else "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402


def picture(width, height):
    pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, width, height)
    pixbuf.fill(0x3366ccff)
    return pixbuf


def once_focused(connect, own, display):
    """Calls own() once the window has the focus: on Wayland the compositor
    takes a selection only from the client that has the keyboard, when the
    request reaches it. "owned" is said after a round trip, so the request
    was read while this window still had the keyboard; the caller moves the
    focus on only then."""
    owned = []

    def once(*_):
        if not owned:
            owned.append(True)
            own()
            display.sync()
            print("owned", flush=True)
        return False

    connect(once)


def main_gtk4(args):
    Gtk.init()
    loop = GLib.MainLoop()
    window = Gtk.Window(title="clipboard owner")
    window.set_default_size(200, 100)
    window.connect("close-request", lambda *_: loop.quit())
    window.present()
    ok, png = picture(int(args[0]), int(args[1])).save_to_bufferv("png", [], [])
    assert ok

    def own():
        provider = Gdk.ContentProvider.new_for_bytes("image/png", GLib.Bytes.new(png))
        window.get_clipboard().set_content(provider)

    once_focused(lambda f: window.connect(
        "notify::is-active", lambda w, _: w.props.is_active and f()), own, window.get_display())
    loop.run()


def main_gtk3(args):
    # A window of its own: on Wayland a client sets the selection for the
    # seat it has input from, as a real application does after a copy.
    window = Gtk.Window(title="clipboard owner")
    window.set_default_size(200, 100)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)

    def own():
        if KIND == "image":
            clipboard.set_image(picture(int(args[0]), int(args[1])))
        else:
            clipboard.set_text(" ".join(args), -1)

    once_focused(lambda f: window.connect("focus-in-event", f), own, window.get_display())
    Gtk.main()


if __name__ == "__main__":
    (main_gtk4 if KIND == "png" else main_gtk3)(sys.argv[2:])
