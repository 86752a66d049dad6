"""The harness's Wayland client on KWin: keys, pointer and launcher tokens,
one request a line on standard input, one JSON answer a line on standard
output.

KWin offers fake input (org_kde_kwin_fake_input) and counts a client as a
launcher, whose activation tokens hold even while another application is
in front, only when the desktop entry of the client's executable lists
those interfaces in X-KDE-Wayland-Interfaces, as Plasma's own shell and
tools do. KWin knows a client by its executable, so this runs as a copy of
the Python interpreter of its own, named by such an entry (see kde.py)."""

import json
import os
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from harness.wayland_wire import KEYCODES, MODIFIERS, WaylandClient  # noqa: E402

FAKE_INPUT = "org_kde_kwin_fake_input"
# Requests of org_kde_kwin_fake_input (version 4).
AUTHENTICATE, BUTTON, AXIS, MOTION_ABSOLUTE, KEY = 0, 2, 3, 9, 10
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}


def _fixed(value):
    return int(round(value * 256)) & 0xFFFFFFFF


class KWinClient(WaylandClient):
    def fake_input(self):
        if not hasattr(self, "_fake"):
            self._fake = self.bind(FAKE_INPUT, 4)
            # KWin drops the events of a device that has not said who it is.
            self._send(self._fake, AUTHENTICATE,
                       _string("brisquel-e2e") + _string("end-to-end tests"))
            self.roundtrip()
        return self._fake

    def _key(self, code, state):
        self._send(self.fake_input(), KEY, struct.pack("<II", code, state))

    def key(self, keys):
        """Keys in xdotool's notation; press and release apart, as a hand's."""
        *held, name = keys.lower().split("+")
        for modifier in held:
            self._key(MODIFIERS[modifier][0], 1)
        for state in (1, 0):
            self._key(KEYCODES[name], state)
            self.roundtrip()
            time.sleep(0.02)
        for modifier in reversed(held):
            self._key(MODIFIERS[modifier][0], 0)
        self.roundtrip()

    def move(self, x, y):
        self._send(self.fake_input(), MOTION_ABSOLUTE, struct.pack("<II", _fixed(x), _fixed(y)))
        self.roundtrip()
        time.sleep(0.05)

    def click(self, x, y, button=1):
        self.move(x, y)
        for state in (1, 0):
            self._send(self.fake_input(), BUTTON, struct.pack("<II", BUTTONS[button], state))
            self.roundtrip()

    def scroll(self, x, y, notches, ctrl=False):
        self.move(x, y)
        if ctrl:
            self._key(MODIFIERS["ctrl"][0], 1)
        # Fake input has no wheel notches: ten units of scrolling are what
        # GTK counts as one.
        step = 10 if notches > 0 else -10
        for _ in range(abs(notches)):
            self._send(self.fake_input(), AXIS, struct.pack("<II", 0, _fixed(step)))
            self.roundtrip()
            time.sleep(0.05)
        if ctrl:
            self._key(MODIFIERS["ctrl"][0], 0)
            self.roundtrip()


def screenshot(path, area=None):
    """The workspace, or an area of it, through KWin's screenshot interface,
    which answers raw pixels through a pipe; saved as PNG."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    chunks = []

    def drain():
        with os.fdopen(read_end, "rb") as f:
            chunks.append(f.read())
    reader = threading.Thread(target=drain)
    reader.start()
    fds = Gio.UnixFDList.new_from_array([write_end])
    options = {"native-resolution": GLib.Variant("b", True)}
    if area:
        method, args = "CaptureArea", GLib.Variant("(iiuua{sv}h)", (*area, options, 0))
    else:
        method, args = "CaptureWorkspace", GLib.Variant("(a{sv}h)", (options, 0))
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", method, args,
        GLib.VariantType.new("(a{sv})"), Gio.DBusCallFlags.NONE, 20000, fds, None)
    # The pipe ends when KWin has written: no copy of its end may stay here.
    for fd in fds.steal_fds():
        os.close(fd)
    reader.join(20)
    meta = reply.unpack()[0]
    width, height, stride = meta["width"], meta["height"], meta["stride"]
    data = chunks[0][:stride * height]
    # QImage's 32-bit formats lie in memory as B, G, R, A on this byte order.
    rgba = bytearray(len(data))
    rgba[0::4], rgba[1::4], rgba[2::4] = data[2::4], data[1::4], data[0::4]
    rgba[3::4] = b"\xff" * (len(data) // 4)
    GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(rgba)), GdkPixbuf.Colorspace.RGB, True,
                                    8, width, height, stride).savev(path, "png", [], [])
    return dict(width=width, height=height)


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def main():
    client = KWinClient(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])
    ops = {
        "key": lambda r: client.key(r["keys"]),
        "move": lambda r: client.move(r["x"], r["y"]),
        "click": lambda r: client.click(r["x"], r["y"], r.get("button", 1)),
        "scroll": lambda r: client.scroll(r["x"], r["y"], r["notches"], r.get("ctrl", False)),
        "token": lambda r: client.activation_token(r.get("app_id")),
        "globals": lambda r: sorted(client.globals),
        "screenshot": lambda r: screenshot(r["path"], r.get("area")),
    }
    print(json.dumps({"ready": True}), flush=True)
    for line in sys.stdin:
        request = json.loads(line)
        try:
            answer = {"ok": True, "value": ops[request["op"]](request)}
        except Exception as e:  # noqa: BLE001 - the test sees it as the answer
            answer = {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
        print(json.dumps(answer), flush=True)


if __name__ == "__main__":
    main()
