"""A minimal Wayland client in plain Python, speaking the wire protocol on
the compositor's socket: enough to give the headless seat a keyboard and a
pointer (virtual-keyboard-unstable-v1, wlr-virtual-pointer-unstable-v1),
to click, and to ask for an activation token (xdg-activation-v1), which
the headless compositor offers no tool for.

Debian packages no Python binding of libwayland; the wire format is small
and stable: every message is the sender's object id, a word holding the
message size (high half) and opcode (low half), then its arguments, each
padded to four bytes."""

import os
import socket
import tempfile
import struct
import time

BTN_LEFT = 0x110
KEYMAP_FORMAT_XKB_V1 = 1
KEYMAP = b"""xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" };
};
\0"""

WL_DISPLAY = 1

# Linux input key codes of the keys tests press, by their xdotool names in
# lower case, and of the modifiers with their bit in the keymap's mask.
KEYCODES = dict({"escape": 1, "return": 28, "tab": 15, "space": 57, "up": 103, "down": 108,
                 "left": 105, "right": 106, "minus": 12, "equal": 13, "comma": 51, "f3": 61,
                 "f5": 63, "kp_add": 78, "insert": 110},
                **{c: n for c, n in zip("1234567890", range(2, 12))},
                **{c: n for c, n in zip("qwertyuiop", range(16, 26))},
                **{c: n for c, n in zip("asdfghjkl", range(30, 39))},
                **{c: n for c, n in zip("zxcvbnm", range(44, 51))})
MODIFIERS = {"shift": (42, 1), "ctrl": (29, 4), "alt": (56, 8)}


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class WaylandClient:
    def __init__(self, runtime_dir, display):
        path = display if display.startswith("/") else os.path.join(runtime_dir, display)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.settimeout(5)
        self.next_id = 2
        self.buffer = b""
        self.handlers = {}
        self.globals = {}
        self.registry = self._new_id()
        self._send(WL_DISPLAY, 1, struct.pack("<I", self.registry))
        self.handlers[self.registry] = self._on_registry
        self.roundtrip()

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- the wire ------------------------------------------------------------------------

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _send(self, obj, opcode, args=b"", fds=()):
        data = struct.pack("<II", obj, ((8 + len(args)) << 16) | opcode) + args
        if fds:
            socket.send_fds(self.sock, [data], list(fds))
        else:
            self.sock.sendall(data)

    def _read_event(self):
        while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("<I", self.buffer, 4)[0] >> 16):
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the compositor closed the connection")
            self.buffer += chunk
        obj, word = struct.unpack_from("<II", self.buffer)
        size = word >> 16
        body = self.buffer[8:size]
        self.buffer = self.buffer[size:]
        return obj, word & 0xFFFF, body

    def _dispatch(self, obj, opcode, body):
        if obj == WL_DISPLAY and opcode == 0:
            _, code = struct.unpack_from("<II", body)
            raise RuntimeError("Wayland protocol error %d: %s" % (code, _read_string(body, 8)[0]))
        handler = self.handlers.get(obj)
        if handler:
            handler(opcode, body)

    def roundtrip(self):
        """Sends wl_display.sync and handles events until its callback is done."""
        callback = self._new_id()
        done = []
        self.handlers[callback] = lambda opcode, body: done.append(True)
        self._send(WL_DISPLAY, 0, struct.pack("<I", callback))
        while not done:
            self._dispatch(*self._read_event())
        del self.handlers[callback]

    def _on_registry(self, opcode, body):
        if opcode == 0:
            name = struct.unpack_from("<I", body)[0]
            interface, offset = _read_string(body, 4)
            version = struct.unpack_from("<I", body, offset)[0]
            self.globals[interface] = (name, version)

    def bind(self, interface, version):
        if interface not in self.globals:
            raise RuntimeError("the compositor offers no %s" % interface)
        name, offered = self.globals[interface]
        new = self._new_id()
        self._send(self.registry, 0, struct.pack("<I", name) + _string(interface)
                   + struct.pack("<II", min(version, offered), new))
        return new

    # --- a virtual keyboard ------------------------------------------------------------

    def keyboard(self):
        """Gives the seat a keyboard, without which no window ever gets the
        keyboard focus, so none is ever active."""
        if not hasattr(self, "_keyboard"):
            seat = self.seat()
            manager = self.bind("zwp_virtual_keyboard_manager_v1", 1)
            self._keyboard = self._new_id()
            self._send(manager, 0, struct.pack("<II", seat, self._keyboard))
            with tempfile.TemporaryFile() as keymap:
                keymap.write(KEYMAP)
                keymap.flush()
                self._send(self._keyboard, 0, struct.pack("<II", KEYMAP_FORMAT_XKB_V1, len(KEYMAP)),
                           fds=[keymap.fileno()])
                self.roundtrip()
        return self._keyboard

    def key(self, keys):
        """Presses and lets go of a key as a user does, with Alt, Ctrl or
        Shift held down when named first, in xdotool's notation ("ctrl+equal",
        "alt+Left"; any case). The press and the release reach the client
        apart, as a hand's do."""
        *held, name = keys.lower().split("+")
        board = self.keyboard()
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        mask = 0
        for modifier in held:
            code, bit = MODIFIERS[modifier]
            mask |= bit
            self._send(board, 1, struct.pack("<III", now, code, 1))
        self._send(board, 2, struct.pack("<IIII", mask, 0, 0, 0))
        for state in (1, 0):
            self._send(board, 1, struct.pack("<III", now, KEYCODES[name], state))
            self.roundtrip()
            time.sleep(0.02)
        for modifier in reversed(held):
            self._send(board, 1, struct.pack("<III", now, MODIFIERS[modifier][0], 0))
        self._send(board, 2, struct.pack("<IIII", 0, 0, 0, 0))
        self.roundtrip()

    def seat(self):
        if not hasattr(self, "_seat"):
            self._seat = self.bind("wl_seat", 1)
        return self._seat

    # --- a virtual pointer -------------------------------------------------------------

    def pointer(self):
        if not hasattr(self, "_pointer"):
            seat = self.seat()
            manager = self.bind("zwlr_virtual_pointer_manager_v1", 1)
            self._pointer = self._new_id()
            self._send(manager, 0, struct.pack("<II", seat, self._pointer))
            self.roundtrip()
        return self._pointer

    def click(self, x, y, extent, button=BTN_LEFT):
        """Moves the pointer to (x, y) of the output layout (its size is
        extent) and clicks there."""
        p = self.pointer()
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        self._send(p, 1, struct.pack("<IIIII", now, int(x), int(y), extent[0], extent[1]))
        self._send(p, 4, struct.pack("<I", now))
        self.roundtrip()
        # Separate frames, as a real device delivers them, with time for the
        # client to see the pointer enter before the press.
        time.sleep(0.05)
        for state in (1, 0):
            self._send(p, 2, struct.pack("<III", now + 1, button, state))
            self._send(p, 4, struct.pack("<I", now + 1))
            self.roundtrip()

    def scroll(self, x, y, extent, notches):
        """Moves the pointer to (x, y) and turns the wheel by whole notches
        (negative: up), one frame each, as a wheel mouse does."""
        p = self.pointer()
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        self._send(p, 1, struct.pack("<IIIII", now, int(x), int(y), extent[0], extent[1]))
        self._send(p, 4, struct.pack("<I", now))
        self.roundtrip()
        time.sleep(0.05)
        step = -1 if notches < 0 else 1
        for _ in range(abs(notches)):
            self._send(p, 5, struct.pack("<I", 0))  # source: wheel
            self._send(p, 7, struct.pack("<IIiI", now, 0, step * 10 * 256, step & 0xFFFFFFFF))
            self._send(p, 4, struct.pack("<I", now))
            self.roundtrip()
            time.sleep(0.05)

    # --- activation tokens -------------------------------------------------------------

    def activation_token(self, app_id=None):
        """A fresh token from xdg-activation-v1, asked for without a serial or
        surface, as a launcher that is not in front asks for one."""
        activation = self.bind("xdg_activation_v1", 1)
        token = self._new_id()
        got = []
        self.handlers[token] = lambda opcode, body: got.append(_read_string(body, 0)[0])
        self._send(activation, 1, struct.pack("<I", token))
        if app_id:
            self._send(token, 1, _string(app_id))
        self._send(token, 3)
        while not got:
            self._dispatch(*self._read_event())
        self._send(token, 4)
        return got[0]


def _read_string(body, offset):
    length = struct.unpack_from("<I", body, offset)[0]
    text = body[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)
