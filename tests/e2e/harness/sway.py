"""Window facts from a headless sway, and what a user does to windows there:
the Wayland counterpart of x11.py, with the same methods where Wayland has
the same facts.

A window hidden and shown again is a new toplevel to the compositor, so a
window is known by its client's process id (the client has one window).
Facts come from sway's IPC (the tree: title, app id, pid, focus, urgency,
size, scratchpad); the seat gets a virtual keyboard, so windows get the
keyboard focus, and a virtual pointer for clicks; grim takes screenshots.
Positions are the compositor's to choose on Wayland, so nothing here moves
a window."""

import json
import os
import re
import socket
import struct
import subprocess
import time

from .waiting import WaylandWindows
from .wayland_wire import WaylandClient

HERE = os.path.dirname(os.path.abspath(__file__))
IPC_MAGIC = b"i3-ipc"
RUN_COMMAND = 0
GET_TREE = 4

# Floating windows keep the size they ask for, as on a stacking desktop;
# views without a border make the container's size the window's own. sway
# honours any activation with a token it issued, with or without the user's
# input serial: by default it marks the window urgent (what an attention
# request should do); set_activation("focus") makes it focus the window
# instead, for the tests of raising.
CONFIG = """\
xwayland disable
output HEADLESS-1 mode {width}x{height} position 0 0 scale {scale}
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
floating_maximum_size -1 x -1
focus_on_window_activation {activation}
"""


class Sway(WaylandWindows):
    kind = "wayland"

    def __init__(self, runtime_dir, wayland_display, ipc_socket, env, screen, scale, user=None):
        self.runtime_dir = runtime_dir
        self.wayland_display = wayland_display
        self.ipc_socket = ipc_socket
        self.env = dict(env)
        self.env["WAYLAND_DISPLAY"] = wayland_display
        self.env["SWAYSOCK"] = ipc_socket
        self.env.pop("DISPLAY", None)
        self.screen = screen
        self.scale = scale
        self.user = user
        self._wire = None

    # --- IPC ---------------------------------------------------------------------------

    def ipc(self, kind, payload=""):
        data = payload.encode()
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(self.ipc_socket)
            s.sendall(IPC_MAGIC + struct.pack("<II", len(data), kind) + data)
            head = b""
            while len(head) < 14:
                chunk = s.recv(14 - len(head))
                if not chunk:
                    raise ConnectionError("sway closed its IPC socket")
                head += chunk
            length = struct.unpack_from("<I", head, 6)[0]
            body = b""
            while len(body) < length:
                chunk = s.recv(length - len(body))
                if not chunk:
                    raise ConnectionError("sway closed its IPC socket")
                body += chunk
        return json.loads(body)

    def command(self, text):
        replies = self.ipc(RUN_COMMAND, text)
        failed = [r.get("error", "?") for r in replies if not r.get("success")]
        if failed:
            raise RuntimeError("sway refused %r: %s" % (text, "; ".join(failed)))

    def tree(self):
        return self.ipc(GET_TREE)

    def views(self):
        """Every mapped toplevel, with the name of the workspace it is on."""
        out = []

        def walk(node, workspace):
            if node["type"] == "workspace":
                workspace = node["name"]
            if node["type"] in ("con", "floating_con") and node.get("pid") is not None:
                node = dict(node, workspace=workspace)
                out.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, workspace)
        walk(self.tree(), None)
        return out

    def view(self, wid):
        for v in self.views():
            if v["pid"] == wid:
                return v
        return None

    # --- finding windows ---------------------------------------------------------------

    def search(self, name="^brisquel$", visible=True):
        """Windows whose title matches; visible ones are mapped and not in
        the scratchpad, sway's stand-in for a minimised window."""
        return [v["pid"] for v in self.views()
                if re.search(name, v.get("name") or "")
                and (not visible or (v.get("visible") and v["workspace"] != "__i3_scratch"))]

    # --- facts -------------------------------------------------------------------------

    def geometry(self, wid):
        """(x, y, width, height) of the window's content in physical pixels,
        as on X11; sway's tree counts logical ones."""
        v = self._need(wid)
        rect, inner = v["rect"], v["window_rect"]
        return tuple(n * self.scale for n in (rect["x"] + inner["x"], rect["y"] + inner["y"],
                                               inner["width"], inner["height"]))

    def minimised(self, wid):
        return self._need(wid)["workspace"] == "__i3_scratch"

    def urgent(self, wid):
        """Whether the compositor shows the window as wanting attention."""
        return bool(self._need(wid).get("urgent"))

    def wm_class(self, wid):
        """The Wayland app id, the counterpart of WM_CLASS."""
        return [self._need(wid).get("app_id") or ""]

    def title(self, wid):
        return self._need(wid).get("name") or ""

    def active_window(self):
        for v in self.views():
            if v.get("focused"):
                return v["pid"]
        return None


    def con(self, wid):
        return self._need(wid)["id"]

    # --- user actions ------------------------------------------------------------------

    def resize(self, wid, width, height):
        self.command("[con_id=%d] resize set width %d px height %d px"
                     % (self.con(wid), width // self.scale, height // self.scale))
        # The tree shows the size asked for at once, and the size the client
        # drew (a floating window follows its surface) once it answered.
        self._settle(wid)

    def minimize(self, wid):
        """What sway offers instead of minimising: the scratchpad hides the
        window, which the client is not told about."""
        self.command("[con_id=%d] move scratchpad" % self.con(wid))

    def activate(self, wid):
        self.command("[con_id=%d] focus" % self.con(wid))

    def set_activation(self, policy):
        """What an xdg-activation request does: "focus" raises and focuses
        the window, "urgent" only marks it."""
        self.command("focus_on_window_activation %s" % policy)

    def wire(self):
        if self._wire is None:
            self._wire = WaylandClient(self.runtime_dir, self.wayland_display)
            self._wire.keyboard()
            self._wire.pointer()
        return self._wire

    def click(self, wid, x, y, button=1):
        """A real pointer click at (x, y) inside the window's content."""
        v = self._need(wid)
        left = v["rect"]["x"] + v["window_rect"]["x"]
        top = v["rect"]["y"] + v["window_rect"]["y"]
        # The page's coordinates are logical pixels, as is the layout.
        width, height = (n // self.scale for n in self.screen)
        # X11's button numbers (1 left, 2 middle, 3 right) as input codes.
        code = {1: 0x110, 2: 0x112, 3: 0x111}[button]
        self.wire().click(left + x, top + y, (width, height), button=code)

    def key(self, wid, keys):
        """Keys (xdotool's notation, e.g. "alt+a") to the focused window,
        which must be wid's."""
        self._need(wid)
        self.wire().key(keys)

    def press(self, wid, keys):
        """Types a key combination such as "ctrl+shift+r" on the seat's
        virtual keyboard, into the focused window."""
        self.wire().key(keys)

    def scroll(self, wid, x, y, notches, ctrl=False):
        """Turns the wheel over (x, y) of the window's content, with Ctrl
        held when asked."""
        v = self._need(wid)
        left = v["rect"]["x"] + v["window_rect"]["x"]
        top = v["rect"]["y"] + v["window_rect"]["y"]
        width, height = (n // self.scale for n in self.screen)
        wire = self.wire()
        if ctrl:
            wire._send(wire.keyboard(), 2, struct.pack("<IIII", 4, 0, 0, 0))
        try:
            wire.scroll(left + x, top + y, (width, height), notches)
        finally:
            if ctrl:
                wire._send(wire.keyboard(), 2, struct.pack("<IIII", 0, 0, 0, 0))
                wire.roundtrip()

    def activation_token(self):
        return self.wire().activation_token()

    def close(self, wid):
        """Asks the window to close (xdg_toplevel.close), as a title bar's
        close button does."""
        self.command("[con_id=%d] kill" % self.con(wid))

    def screenshot(self, path):
        subprocess.run(["grim", path], env=self.env, capture_output=True, timeout=30, check=False)

    def screenshot_window(self, wid, path):
        """The window's content as the compositor shows it."""
        v = self._need(wid)
        x = v["rect"]["x"] + v["window_rect"]["x"]
        y = v["rect"]["y"] + v["window_rect"]["y"]
        geometry = "%d,%d %dx%d" % (x, y, v["window_rect"]["width"], v["window_rect"]["height"])
        subprocess.run(["grim", "-g", geometry, path], env=self.env, capture_output=True,
                       timeout=30, check=True)

    def shutdown(self):
        if self._wire:
            self._wire.close()
            self._wire = None


def launch(popen, scratch, env, runtime_dir, screen, scale=1, activation="urgent", user=None):
    """Starts a headless sway of the given screen ((width, height)) through
    popen(args, env), its config written into the scratch directory, and
    waits until its sockets and its output are there. env is the clients'
    environment; answers (the sway process, a Sway for it)."""
    width, height = screen
    config = os.path.join(scratch, "sway.conf")
    with open(config, "w") as f:
        f.write(CONFIG.format(width=width, height=height, scale=scale, activation=activation))
    sway_env = dict(env)
    sway_env.pop("WAYLAND_DISPLAY", None)
    sway_env.pop("DISPLAY", None)
    sway_env.update({"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                     "WLR_LIBINPUT_NO_DEVICES": "1"})
    # Only sockets this sway opens: the directory may hold others'.
    before = set(os.listdir(runtime_dir))
    proc = popen(["sway", "-c", config], sway_env)
    deadline = time.monotonic() + 15
    display = ipc = None
    while time.monotonic() < deadline and not (display and ipc):
        if proc.poll() is not None:
            raise RuntimeError("sway ended with status %d" % proc.returncode)
        for entry in set(os.listdir(runtime_dir)) - before:
            if re.fullmatch(r"wayland-\d+", entry):
                display = entry
            elif entry.startswith("sway-ipc.") and entry.endswith(".sock"):
                ipc = os.path.join(runtime_dir, entry)
        time.sleep(0.05)
    if not (display and ipc):
        proc.kill()
        raise RuntimeError("sway did not open its sockets")
    sway = Sway(runtime_dir, display, ipc, env, screen, scale, user=user)
    deadline = time.monotonic() + 15
    while True:
        try:
            if any(o["name"] == "HEADLESS-1" for o in sway.tree()["nodes"]):
                break
        except (OSError, ValueError):
            pass
        if time.monotonic() > deadline:
            proc.kill()
            raise RuntimeError("sway's output did not come up")
        time.sleep(0.05)
    return proc, sway


def start_sway(session, screen, activation="urgent"):
    """Starts sway headless for the session (as its unprivileged user when the
    tests run as root) and answers a Sway for it."""
    width, height = (int(n) for n in screen.split("x")[:2])
    _, sway = launch(lambda args, env: session._popen(args, env=env, log="sway.log"),
                     session.root, session.base_env(), session.runtime_dir, (width, height),
                     session.scale, activation, user=session.user_args())
    sway.wire()
    return sway
