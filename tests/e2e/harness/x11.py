"""Window facts from the X server, and what a user does to windows."""

import ctypes
import ctypes.util
import re
import subprocess

from .waiting import WindowWaits


class X11(WindowWaits):
    kind = "x11"

    def __init__(self, display, env):
        self.display = display
        self.env = dict(env)
        self.env["DISPLAY"] = display

    def run(self, *args, check=True, timeout=10):
        res = subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                             timeout=timeout)
        if check and res.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(args), res.returncode,
                                                       res.stderr.strip()))
        return res.stdout

    # --- finding windows ---------------------------------------------------------------

    def search(self, name="^brisquel$", visible=True):
        args = ["xdotool", "search"]
        if visible:
            args.append("--onlyvisible")
        args += ["--name", name]
        out = self.run(*args, check=False)
        return [int(w) for w in out.split()]

    # --- facts -------------------------------------------------------------------------

    def geometry(self, wid):
        """Inner size and position of the client window, from xwininfo:
        (x, y, width, height), the position in root coordinates."""
        out = self.run("xwininfo", "-id", str(wid))
        def field(label):
            return int(re.search(r"%s:\s+(-?\d+)" % re.escape(label), out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def is_viewable(self, wid):
        out = self.run("xwininfo", "-id", str(wid), check=False)
        return "IsViewable" in out

    def prop(self, wid, name):
        return self.run("xprop", "-id", str(wid), name, check=False)

    def wm_state(self, wid):
        """The _NET_WM_STATE atoms of the window."""
        out = self.prop(wid, "_NET_WM_STATE")
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))

    def minimised(self, wid):
        return "_NET_WM_STATE_HIDDEN" in self.wm_state(wid)

    def urgent(self, wid):
        """Whether the window asks for attention: the urgency bit of
        WM_HINTS."""
        return "urgency hint bit is set" in self.prop(wid, "WM_HINTS")

    def wm_class(self, wid):
        out = self.prop(wid, "WM_CLASS")
        return re.findall(r'"([^"]*)"', out)

    def title(self, wid):
        return self.run("xdotool", "getwindowname", str(wid)).strip()

    def active_window(self):
        out = self.run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out else None

    def focused(self, wid):
        return self.active_window() == wid

    def pid(self, wid):
        out = self.run("xdotool", "getwindowpid", str(wid), check=False).strip()
        return int(out) if out else None

    # --- user actions ------------------------------------------------------------------

    def resize(self, wid, width, height):
        self.run("xdotool", "windowsize", str(wid), str(width), str(height))

    def move(self, wid, x, y):
        self.run("xdotool", "windowmove", str(wid), str(x), str(y))

    def minimize(self, wid):
        self.run("xdotool", "windowminimize", str(wid))

    def activate(self, wid):
        self.run("xdotool", "windowactivate", "--sync", str(wid), check=False, timeout=10)

    def click(self, wid, x, y, button=1):
        """A real pointer click at (x, y) inside the window's client area."""
        self.run("xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click",
                 str(button))

    def key(self, wid, keys):
        """Keys to the focused window, which must be wid's, as a user's
        presses: events sent to a window by name are marked as sent, and
        GTK does not act on them."""
        if self.active_window() != wid:
            raise AssertionError("window %d does not have the focus for %s" % (wid, keys))
        self.run("xdotool", "key", keys)

    def press(self, wid, keys):
        """Types a key combination such as "ctrl+shift+r" as real input
        (XTEST) into the focused window."""
        self.run("xdotool", "key", "--clearmodifiers", keys)

    def scroll(self, wid, x, y, notches, ctrl=False):
        """Turns the wheel over (x, y) of the window by whole notches
        (negative: up), with Ctrl held when asked."""
        args = ["xdotool", "mousemove", "--window", str(wid), str(x), str(y)]
        if ctrl:
            args += ["keydown", "ctrl"]
        args += ["click", "--repeat", str(abs(notches)), "--delay", "50",
                 "4" if notches < 0 else "5"]
        if ctrl:
            args += ["keyup", "ctrl"]
        self.run(*args)

    def close(self, wid):
        """Asks the window to close the way a title bar's close button does."""
        send_delete_window(self.display, wid)

    def screenshot(self, path):
        self.run("import", "-window", "root", path, check=False, timeout=30)

    def screenshot_window(self, wid, path):
        """The window's content as the X server holds it."""
        self.run("import", "-window", str(wid), path, timeout=30)

    def start_other_window(self, name):
        """Another application's window, to take the focus from the client."""
        return subprocess.Popen(["xlogo", "-name", name], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def shutdown(self):
        pass


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_delete_window(display, wid):
    """Sends the window the ICCCM WM_DELETE_WINDOW message, which is what the
    window manager does when the user clicks the close button."""
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = lib.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = wid
        ev.xclient.message_type = lib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = lib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0  # CurrentTime
        lib.XSendEvent(dpy, wid, 0, 0, ctypes.byref(ev))
        lib.XFlush(dpy)
    finally:
        lib.XCloseDisplay(dpy)

