"""Window facts from a headless GNOME Shell, and what a user does there: the
counterpart of sway.py with the same methods, for the desktop whose window
manager (mutter) refuses the focus to a window that cannot show it was
asked for, and whose shell owns the notification server.

The shell runs headless on a virtual monitor as the desktop's user, with
its own session bus and a stand-in logind on a private system bus. Facts
and actions go through org.gnome.Shell.Eval, which a small extension
enables (the shell's unsafe mode); keys and the pointer are the shell's own
virtual input devices, so they reach windows as a user's do. A window is
known by its client's process id, as on sway."""

import json
import os
import re
import time

from gi.repository import GLib

from .waiting import WaylandWindows, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
EXTENSION = "e2e-access@brisquel"
DESKTOP_ID = "app.brisquel.desktop.desktop"
DESKTOP_ENTRY = os.path.join(HERE, "..", "..", "..", "data", DESKTOP_ID)

# Enables Eval for the tests' own shell; never installed anywhere else.
EXTENSION_JS = """\
function init() {
  return {
    enable() { global.context.unsafe_mode = true; },
    disable() { global.context.unsafe_mode = false; },
  };
}
"""

# The shell's settings, from a keyfile instead of dconf (no dconf service
# runs on the private bus): the extension on, no welcome tour.
SETTINGS = """\
[org/gnome/shell]
enabled-extensions=['%s']
welcome-dialog-last-shown-version='999'

[org/gnome/desktop/notifications]
show-banners=true
""" % EXTENSION

# Shared by the Eval snippets: the shell's windows by process id.
PRELUDE = """
const Meta = imports.gi.Meta;
const Clutter = imports.gi.Clutter;
const Gio = imports.gi.Gio;
const GLib = imports.gi.GLib;
const Main = imports.ui.main;
const windows = () => global.display.list_all_windows().filter(
    w => [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG,
          Meta.WindowType.MODAL_DIALOG].includes(w.get_window_type()));
// A dialog shares its window's process; the window is the one without a
// parent.
const isDialog = w => w.is_attached_dialog() || w.get_transient_for() !== null;
const byPid = pid => windows().find(w => w.get_pid() === pid && !isDialog(w)) || null;
const now = () => global.display.get_current_time_roundtrip();
const input = kind => {
  globalThis.__e2e = globalThis.__e2e || {};
  if (!globalThis.__e2e[kind]) {
    const seat = Clutter.get_default_backend().get_default_seat();
    globalThis.__e2e[kind] = seat.create_virtual_device(
        kind === 'keyboard' ? Clutter.InputDeviceType.KEYBOARD_DEVICE
                            : Clutter.InputDeviceType.POINTER_DEVICE);
  }
  return globalThis.__e2e[kind];
};
const usec = () => GLib.get_monotonic_time();
"""

# xdotool's names for the keys the tests press, as X keysym names.
MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}
# The shell's virtual pointer takes X11's button numbers.
BUTTONS = {1: 1, 2: 2, 3: 3}


# Title bar heights by scale, as measured in this run.
_TITLE_BARS = {}


class ShellError(RuntimeError):
    pass


class GnomeShell(WaylandWindows):
    kind = "wayland"
    shell = "gnome"
    # mutter's xdg-activation tokens: a UUID and the time they were asked at.
    token_pattern = r"[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}_TIME\d+"

    def __init__(self, bus, runtime_dir, wayland_display, env, screen, user=None):
        self.header = 0
        self.bus = bus
        self.runtime_dir = runtime_dir
        self.wayland_display = wayland_display
        self.env = dict(env)
        self.env["WAYLAND_DISPLAY"] = wayland_display
        self.env.pop("DISPLAY", None)
        self.screen = screen
        self.scale = 1
        self.user = user

    # --- Eval ----------------------------------------------------------------------------

    def eval(self, code):
        """Runs JavaScript in the shell (the body of a function whose
        returned value comes back through JSON)."""
        script = PRELUDE + "JSON.stringify((() => {" + code + "})() ?? null);"
        ok, out = self.bus.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                                GLib.Variant("(s)", (script,)), "(bs)", timeout_ms=10000)
        if not ok:
            raise ShellError(out)
        # Eval answers the value as text; the snippet's value is JSON text.
        return json.loads(json.loads(out)) if out else None

    def ready(self):
        return self.eval("return !Main.layoutManager._startingUp;")

    # --- finding windows -----------------------------------------------------------------

    def _facts(self):
        return self.eval("""
            return windows().map(w => ({
              pid: w.get_pid(), title: w.get_title(), app_id: w.get_wm_class(),
              minimized: w.minimized, focused: w.has_focus(),
              attention: w.demands_attention || w.urgent,
              shown: w.showing_on_its_workspace(), dialog: isDialog(w),
              frame: (r => [r.x, r.y, r.width, r.height])(w.get_frame_rect()),
            }));""")

    def view(self, wid):
        for v in self._facts():
            if v["pid"] == wid and not v["dialog"]:
                return v
        return None

    def search(self, name="^brisquel$", visible=True):
        return [v["pid"] for v in self._facts()
                if re.search(name, v.get("title") or "")
                and (not visible or (v["shown"] and not v["minimized"]
                                     and v["frame"][2] > 0 and v["frame"][3] > 0))]

    # --- facts ---------------------------------------------------------------------------

    def geometry(self, wid):
        """(x, y, width, height) of the window's content: its frame (the
        surface's window geometry) less the title bar GTK draws on GNOME."""
        x, y, width, height = self._need(wid)["frame"]
        return x, y + self.header, width, height - self.header

    def measure_title_bar(self):
        """The height of the title bar GTK draws for a window on this
        desktop, from another GTK window of known content size; the same for
        every session at one scale, so measured once."""
        if self.scale in _TITLE_BARS:
            self.header = _TITLE_BARS[self.scale]
            return
        probe = self.start_other_window("title-bar-probe")
        try:
            pid = self.wait_window("^title-bar-probe$")
            # other_window.py asks for a 300x200 content.
            content = 200 * self.scale
            wait_until(lambda: self._need(pid)["frame"][3] > content, timeout=10,
                       message="the probe's title bar drawn")
            self.header = _TITLE_BARS[self.scale] = self._need(pid)["frame"][3] - content
        finally:
            probe.kill()
            probe.wait()
        self.wait_no_window("^title-bar-probe$")

    def minimised(self, wid):
        return self._need(wid)["minimized"]

    def urgent(self, wid):
        return bool(self._need(wid)["attention"])

    def wm_class(self, wid):
        return [self._need(wid).get("app_id") or ""]

    def title(self, wid):
        return self._need(wid).get("title") or ""

    def desktop_entry(self, wid):
        """The desktop entry the shell's window tracker maps the window to:
        the one whose icon and name the dash and the switcher show."""
        return self.eval("const w = byPid(%d); if (!w) return null;"
                         "const app = imports.gi.Shell.WindowTracker.get_default()"
                         ".get_window_app(w); return app ? app.get_id() : null;" % wid)

    def active_window(self):
        return self.eval("const w = global.display.focus_window;"
                         "return w ? w.get_pid() : null;")


    # --- user actions --------------------------------------------------------------------

    def _window_call(self, wid, body):
        found = self.eval("const w = byPid(%d); if (!w) return false; %s; return true;"
                          % (wid, body))
        if not found:
            raise LookupError("no window %d" % wid)

    def resize(self, wid, width, height):
        x, y, _, _ = self._need(wid)["frame"]
        self._window_call(wid, "w.move_resize_frame(true, %d, %d, %d, %d)"
                          % (x, y, width, height + self.header))
        self._settle(wid)

    def minimize(self, wid):
        self._window_call(wid, "w.minimize()")

    def activate(self, wid):
        """What a click on the window does: the shell itself activates it."""
        self._window_call(wid, "Main.activateWindow(w)")

    def set_activation(self, policy):
        """mutter's rules for activation are its own; nothing to set."""

    def close(self, wid):
        self._window_call(wid, "w.delete(now())")

    def _pointer_to(self, wid, x, y):
        """Where a point of the page (in CSS pixels) is on the stage, which
        counts physical pixels (mutter's layout without fractional scaling)."""
        left, top, _, _ = self.geometry(wid)
        return left + x * self.scale, top + y * self.scale

    def click(self, wid, x, y, button=1):
        px, py = self._pointer_to(wid, x, y)
        self.eval("""
            const p = input('pointer');
            p.notify_absolute_motion(usec(), %f, %f);
            p.notify_button(usec(), %d, Clutter.ButtonState.PRESSED);
            p.notify_button(usec(), %d, Clutter.ButtonState.RELEASED);""" % (
            px, py, BUTTONS[button], BUTTONS[button]))

    def press(self, wid, keys):
        """Keys in xdotool's notation ("ctrl+equal", "alt+Left") on the
        shell's virtual keyboard, into the focused window."""
        *held, name = keys.split("+")
        names = [MODIFIERS[h.lower()] for h in held] + [name]
        # Each press and release apart, as a hand's.
        for state, order in (("PRESSED", names), ("RELEASED", list(reversed(names)))):
            for n in order:
                self.eval("input('keyboard').notify_keyval(usec(), Clutter.KEY_%s, "
                          "Clutter.KeyState.%s);" % (n, state))
                time.sleep(0.02)

    def key(self, wid, keys):
        self._need(wid)
        self.press(wid, keys)

    def scroll(self, wid, x, y, notches, ctrl=False):
        px, py = self._pointer_to(wid, x, y)
        direction = "DOWN" if notches > 0 else "UP"
        if ctrl:
            self.eval("input('keyboard').notify_keyval(usec(), Clutter.KEY_Control_L, "
                      "Clutter.KeyState.PRESSED);")
        try:
            self.eval("input('pointer').notify_absolute_motion(usec(), %f, %f);" % (px, py))
            for _ in range(abs(notches)):
                self.eval("input('pointer').notify_discrete_scroll(usec(), "
                          "Clutter.ScrollDirection.%s, Clutter.ScrollSource.WHEEL);" % direction)
                time.sleep(0.05)
        finally:
            if ctrl:
                self.eval("input('keyboard').notify_keyval(usec(), Clutter.KEY_Control_L, "
                          "Clutter.KeyState.RELEASED);")

    # --- starts through the shell --------------------------------------------------------

    def launch_context_env(self, desktop_id):
        """What the shell hands a start it makes: its launch context's
        startup id for the entry, which mutter knows as its own token."""
        token = self.eval("""
            const info = Gio.DesktopAppInfo.new(%s);
            const context = global.create_app_launch_context(now(), -1);
            return context.get_startup_notify_id(info, []);""" % json.dumps(desktop_id))
        return {"XDG_ACTIVATION_TOKEN": token, "DESKTOP_STARTUP_ID": token}

    def activation_token(self):
        return self.launch_context_env(DESKTOP_ID)["XDG_ACTIVATION_TOKEN"]

    def launch_from_dash(self, desktop_id):
        """A click on the entry in the dash: the shell launches the entry with
        its own launch context and the server's time."""
        self.eval("""
            const info = Gio.DesktopAppInfo.new(%s);
            info.launch([], global.create_app_launch_context(now(), -1));
            return true;""" % json.dumps(desktop_id))

    launch_from_launcher = launch_from_dash

    def launch_action_from_launcher(self, desktop_id, action):
        """A click on one of the entry's actions in the dash's menu: the
        shell launches it as it launches the entry."""
        self.eval("""
            const app = imports.gi.Shell.AppSystem.get_default().lookup_app(%s);
            app.launch_action(%s, now(), -1);
            return true;""" % (json.dumps(desktop_id), json.dumps(action)))

    # --- notifications -------------------------------------------------------------------

    def notifications(self):
        """(title, body) of every notification in the shell's message tray,
        oldest first."""
        return [tuple(n) for n in self.eval("""
            const MessageTray = imports.ui.messageTray;
            return Main.messageTray.getSources()
                .filter(s => !(s instanceof MessageTray.SystemNotificationSource))
                .flatMap(s => s.notifications.map(n => [n.title, n.bannerBodyText]));""")]

    def forget_shell_notifications(self):
        """Takes the shell's own notifications (the unsafe mode's) away, so
        that the tray holds only what clients send and no banner covers
        windows."""
        self.eval("Main.messageTray.getSources().forEach(s => s.destroy()); return true;")

    # --- the rest ------------------------------------------------------------------------

    def _shell_screenshot(self, method, signature, args):
        """Has the shell write a screenshot into the desktop user's
        directory; answers the file's path."""
        scratch = os.path.join(self.runtime_dir, "screenshot-%d.png" % time.monotonic_ns())
        self.bus.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                      "org.gnome.Shell.Screenshot", method,
                      GLib.Variant(signature, args + (scratch,)), "(bs)", timeout_ms=20000)
        return scratch

    def screenshot(self, path):
        """The whole monitor, copied to path."""
        scratch = self._shell_screenshot("Screenshot", "(bbs)", (False, False))
        if os.path.exists(scratch):
            os.replace(scratch, path)

    def screenshot_window(self, wid, path):
        # A window just mapped may not have its size yet.
        x, y, w, h = wait_until(lambda: (lambda g: g if g[2] > 0 and g[3] > 0 else None)(
            self.geometry(wid)), timeout=10, message="window %d drawn" % wid)
        os.replace(self._shell_screenshot("ScreenshotArea", "(iiiibs)", (x, y, w, h, False)),
                   path)

    def shutdown(self):
        pass


def _install_extension(session):
    ext = os.path.join(session.data_home, "gnome-shell", "extensions", EXTENSION)
    os.makedirs(ext, exist_ok=True)
    with open(os.path.join(ext, "metadata.json"), "w") as f:
        json.dump({"uuid": EXTENSION, "name": "End-to-end access",
                   "description": "Lets the end-to-end tests evaluate in the shell",
                   "shell-version": ["43", "44", "45"]}, f)
    with open(os.path.join(ext, "extension.js"), "w") as f:
        f.write(EXTENSION_JS)
    settings = os.path.join(session.config_home, "glib-2.0", "settings")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "keyfile"), "w") as f:
        f.write(SETTINGS)


def install_desktop_entry(session, binary=None):
    """The client's own desktop entry where the shell finds applications, as
    the package installs it, running the client under test: the dash
    launches this."""
    with open(DESKTOP_ENTRY, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"(?m)^Exec=\S+", "Exec=" + (binary or session.binary).replace("\\", "\\\\"),
                  text)
    apps = os.path.join(session.data_home, "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, DESKTOP_ID), "w", encoding="utf-8") as f:
        f.write(text)
    session._give_to_user(apps)
    return DESKTOP_ID


def _set_scale(bus, scale):
    """Gives the virtual monitor a scale, as the display settings do."""
    iface = ("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
             "org.gnome.Mutter.DisplayConfig")
    serial, monitors, _, _ = bus.call(*iface, "GetCurrentState", None,
                                      "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")
    (connector, _, _, _), modes, _ = monitors[0]
    mode = next(m[0] for m in modes if m[6].get("is-current"))
    # Method 1: for this session only, without asking the user to keep it.
    bus.call(*iface, "ApplyMonitorsConfig", GLib.Variant(
        "(uua(iiduba(ssa{sv}))a{sv})",
        (serial, 1, [(0, 0, float(scale), 0, True, [(connector, mode, {})])], {})), None)


def start_gnome(session, screen):
    """Starts GNOME Shell headless for the session (as its unprivileged user
    when the tests run as root), after the session bus, and answers a
    GnomeShell for it."""
    width, height = (int(n) for n in screen.split("x")[:2])
    session.start_system_bus()
    session.start_system_mock("logind", "logind.log")
    wait_until(lambda: session.system_bus.has_owner("org.freedesktop.login1"), timeout=15,
               message="stand-in logind on the system bus")
    _install_extension(session)
    install_desktop_entry(session)
    session._give_to_user(session.home)
    env = session.base_env()
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["GSETTINGS_BACKEND"] = "keyfile"
    before = set(os.listdir(session.runtime_dir))
    # A socket name of its own: a client told of no display must not find
    # the shell at the default name.
    proc = session._popen(["gnome-shell", "--headless", "--wayland", "--no-x11",
                           "--wayland-display", "wayland-gnome",
                           "--virtual-monitor", "%dx%d" % (width, height)],
                          env=env, log="gnome-shell.log")
    display = wait_until(lambda: proc.poll() is None and next(
        (e for e in set(os.listdir(session.runtime_dir)) - before
         if e == "wayland-gnome"), None) or (proc.poll() is not None and "ended"),
        timeout=30, message="the shell's Wayland socket")
    if display == "ended":
        raise RuntimeError("gnome-shell ended with status %d" % proc.returncode)
    shell = GnomeShell(session.bus, session.runtime_dir, display, env, (width, height),
                       user=session.user_args())

    def up():
        try:
            return shell.ready()
        except Exception:  # noqa: BLE001 - not on the bus yet, or Eval not yet on
            return False
    wait_until(up, timeout=60, message="GNOME Shell started with Eval")
    # A session without windows starts in the overview; a user's first
    # application is started from it and leaves it.
    shell.eval("Main.overview.hide(); return true;")
    wait_until(lambda: not shell.eval("return Main.overview.visible;"), timeout=10,
               message="overview hidden")
    # The shell's notification server runs beside it, started by D-Bus
    # activation on a desktop; the private bus activates nothing.
    session._popen(["gjs", "/usr/share/gnome-shell/org.gnome.Shell.Notifications"], env=env,
                   log="gnome-notifications.log")
    wait_until(lambda: session.bus.has_owner("org.freedesktop.Notifications"), timeout=15,
               message="the shell's notification server on the bus")
    shell.forget_shell_notifications()
    if session.scale != 1:
        _set_scale(session.bus, session.scale)
        shell.scale = session.scale
    # The seat takes a new device's first events only once the device is
    # there; made on first use, a click's press would be lost.
    shell.eval("input('keyboard'); input('pointer'); return true;")
    wait_until(lambda: shell.eval(
        "return Clutter.get_default_backend().get_default_seat().list_devices().filter("
        "d => d.get_device_name().startsWith('Virtual ')).length;") >= 2,
        timeout=10, message="the shell's virtual keyboard and pointer")
    time.sleep(0.3)
    shell.measure_title_bar()
    return shell
