"""Window facts from a headless KWin, and what a user does there: the
counterpart of sway.py and gnome.py with the same methods, for Plasma's
window manager, whose focus-stealing prevention gives the focus to a window
only for a token that the window in front, or a launcher such as Plasma's
task manager, asked for.

kwin_wayland runs on a virtual output as the desktop's user, with its own
session bus. Facts and actions go through KWin's scripting: each question
is a script loaded over D-Bus that answers by calling back to a bus name
the harness holds. Keys, the pointer and launcher tokens come from
kwin_client.py, a Wayland client that KWin trusts with fake input and
counts as a launcher because the desktop entry of its executable says so,
the way Plasma's own shell and tools are trusted. A window is known by its
client's process id, as on sway and GNOME."""

import itertools
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

from gi.repository import Gio, GLib

from .gnome import install_desktop_entry
from .waiting import WaylandWindows, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
KWIN = "/usr/bin/kwin_wayland"
ACTIVITY_MANAGER = "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"
PLASMASHELL_ENTRY = "/usr/share/applications/org.kde.plasmashell.desktop"
SOCKET = "wayland-kde"
ACTIVITY_MANAGER = "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"
PLASMASHELL_ENTRY = "/usr/share/applications/org.kde.plasmashell.desktop"
SOCKET = "wayland-kde"
REPORT_NAME = "app.brisquel.E2E.KWinScripts"
REPORT_IFACE = "app.brisquel.E2E.Report"
REPORT_XML = ("<node><interface name='%s'><method name='Report'>"
              "<arg type='s' direction='in'/></method></interface></node>" % REPORT_IFACE)

# Shared by the scripts: the windows a user sees as applications', by
# process id.
PRELUDE = """
const windows = () => workspace.clientList().filter(w => w.normalWindow || w.dialog);
const byPid = pid => windows().find(w => w.pid === pid && !w.transient) || null;
const rect = r => [r.x, r.y, r.width, r.height];
// What the client drew: with KWin's title bar around it the buffer; a
// window that draws its own frame is its frame (its buffer holds shadows).
const content = w => rect(w.noBorder ? w.frameGeometry : w.bufferGeometry);
"""


class KWinError(RuntimeError):
    pass


class KWin(WaylandWindows):
    kind = "wayland"
    shell = "kde"
    # Tokens KWin grants; one it refuses is "not-granted-666".
    token_pattern = r"kwin-\d+"

    def __init__(self, bus_address, runtime_dir, wayland_display, env, screen, scale, helper,
                 popen, user=None):
        self.runtime_dir = runtime_dir
        self.wayland_display = wayland_display
        self.env = dict(env)
        self.env["WAYLAND_DISPLAY"] = wayland_display
        self.env.pop("DISPLAY", None)
        self.screen = screen
        self.scale = scale
        self.user = user
        self.helper = helper
        self.popen = popen
        self._ids = itertools.count()
        self._reports = {}
        # A connection of its own, whose calls from KWin arrive in a context
        # of its own, run only while a script's answer is awaited.
        self._context = GLib.MainContext.new()
        self._context.push_thread_default()
        try:
            self.conn = Gio.DBusConnection.new_for_address_sync(
                bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            node = Gio.DBusNodeInfo.new_for_xml(REPORT_XML)
            self.conn.register_object("/", node.interfaces[0], self._on_report, None, None)
        finally:
            self._context.pop_thread_default()
        self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "RequestName", GLib.Variant("(su)", (REPORT_NAME, 4)), "(u)")

    def _on_report(self, conn, sender, path, iface, method, params, invocation):
        text = params.unpack()[0]
        key, _, value = text.partition(" ")
        self._reports[key] = value
        invocation.return_value(None)

    def _call(self, name, path, iface, method, args=None, reply=None, timeout_ms=10000):
        res = self.conn.call_sync(name, path, iface, method, args,
                                  GLib.VariantType.new(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, timeout_ms, None)
        return res.unpack() if res is not None else None

    # --- scripts ---------------------------------------------------------------------------

    def script(self, code, timeout=10):
        """Runs JavaScript in KWin (the body of a function whose returned
        value comes back through JSON)."""
        key = "e2e-%d-%d" % (os.getpid(), next(self._ids))
        path = os.path.join(self.runtime_dir, key + ".js")
        with open(path, "w", encoding="utf-8") as f:
            f.write(PRELUDE + """
let answer;
try { answer = JSON.stringify({value: (() => {%s})() ?? null}); }
catch (e) { answer = JSON.stringify({error: String(e)}); }
callDBus(%s, "/", %s, "Report", %s + " " + answer);
""" % (code, json.dumps(REPORT_NAME), json.dumps(REPORT_IFACE), json.dumps(key)))
        os.chmod(path, 0o644)
        try:
            self._call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                       GLib.Variant("(ss)", (path, key)), "(i)")
            self._call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start")
            deadline = time.monotonic() + timeout
            while key not in self._reports:
                if time.monotonic() > deadline:
                    raise KWinError("KWin ran no script %s" % key)
                if not self._context.iteration(False):
                    time.sleep(0.005)
        finally:
            try:
                self._call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                           "unloadScript", GLib.Variant("(s)", (key,)), "(b)")
            except GLib.Error:
                pass
            os.unlink(path)
        answer = json.loads(self._reports.pop(key))
        if "error" in answer:
            raise KWinError(answer["error"])
        return answer["value"]

    def ready(self):
        return self.script("return true;")

    # --- the harness's own Wayland client ----------------------------------------------------

    def wire(self, op, **args):
        self.helper.stdin.write((json.dumps(dict(args, op=op)) + "\n").encode())
        self.helper.stdin.flush()
        line = self.helper.stdout.readline()
        if not line:
            raise KWinError("the harness's Wayland client ended")
        answer = json.loads(line)
        if not answer["ok"]:
            raise KWinError(answer["error"])
        return answer["value"]

    # --- finding windows -------------------------------------------------------------------

    def _facts(self):
        return self.script("""
            return windows().map(w => ({
              pid: w.pid, title: w.caption, app_id: w.desktopFileName || w.resourceClass,
              minimized: w.minimized, focused: w.active, attention: w.demandsAttention,
              hidden: w.hidden, dialog: w.transient, frame: content(w),
            }));""")

    def view(self, wid):
        for v in self._facts():
            if v["pid"] == wid and not v["dialog"]:
                return v
        return None

    def search(self, name="^brisquel$", visible=True):
        return [v["pid"] for v in self._facts()
                if re.search(name, v.get("title") or "")
                and (not visible or not (v["hidden"] or v["minimized"]))]

    # --- facts -----------------------------------------------------------------------------

    def geometry(self, wid):
        """(x, y, width, height) of what the client drew, in physical pixels
        (as on X11); KWin's own are the layout's, scaled."""
        return tuple(n * self.scale for n in self._need(wid)["frame"])

    def _layout(self, wid):
        return self._need(wid)["frame"]

    def minimised(self, wid):
        return self._need(wid)["minimized"]

    def urgent(self, wid):
        return bool(self._need(wid)["attention"])

    def wm_class(self, wid):
        return [self._need(wid).get("app_id") or ""]

    def desktop_entry(self, wid):
        """The desktop entry KWin found for the window, whose icon it shows
        in the title bar and the task switcher."""
        name = self.script("const w = byPid(%d);"
                           "return w ? w.desktopFileName : null;" % wid)
        return name + ".desktop" if name else name

    def title(self, wid):
        return self._need(wid).get("title") or ""

    def active_window(self):
        return self.script("const w = workspace.activeClient; return w ? w.pid : null;")


    # --- user actions ----------------------------------------------------------------------

    def _window_call(self, wid, body):
        found = self.script("const w = byPid(%d); if (!w) return false; %s; return true;"
                            % (wid, body))
        if not found:
            raise LookupError("no window %d" % wid)

    def resize(self, wid, width, height):
        # KWin sizes the frame: the title bar's share is added.
        self._window_call(wid, """
            const f = w.frameGeometry, c = content(w);
            w.frameGeometry = {x: f.x, y: f.y, width: %d + f.width - c[2],
                               height: %d + f.height - c[3]}""" % (width // self.scale,
                                                    height // self.scale))
        self._settle(wid)

    def minimize(self, wid):
        self._window_call(wid, "w.minimized = true")

    def activate(self, wid):
        """What a click on the window does: KWin itself activates it."""
        self._window_call(wid, "workspace.activeClient = w")

    def set_activation(self, policy):
        """KWin's focus-stealing prevention is its own; nothing to set."""

    def close(self, wid):
        """The title bar's close button: KWin asks the window to close."""
        self._window_call(wid, "w.closeWindow()")

    def click(self, wid, x, y, button=1):
        """A click at (x, y) of the content, in the page's (the layout's)
        pixels."""
        left, top, _, _ = self._layout(wid)
        self.wire("click", x=left + x, y=top + y, button=button)

    def hover(self, x, y):
        """Moves the pointer to (x, y) of the layout, and leaves it there."""
        self.wire("move", x=x, y=y)

    def press(self, wid, keys):
        """Keys in xdotool's notation ("ctrl+equal", "alt+Left") on KWin's
        fake keyboard, into the active window."""
        self.wire("key", keys=keys)

    def key(self, wid, keys):
        self._need(wid)
        self.press(wid, keys)

    def scroll(self, wid, x, y, notches, ctrl=False):
        left, top, _, _ = self._layout(wid)
        self.wire("scroll", x=left + x, y=top + y, notches=notches, ctrl=ctrl)

    # --- starts through a launcher ---------------------------------------------------------

    def activation_token(self, app_id=None):
        """A token as a launcher of Plasma's asks for one: from a client KWin
        trusts, without a surface of its own in front."""
        return self.wire("token", app_id=app_id)

    def launch_from_launcher(self, desktop_id, action=None):
        """A click on the entry in Plasma's task manager (or on one of its
        actions): it asks KWin for a token for the application and starts
        the command with it in XDG_ACTIVATION_TOKEN, as KIO's application
        launcher does."""
        path = os.path.join(self.env["XDG_DATA_HOME"], "applications", desktop_id)
        if action is None:
            commandline = Gio.DesktopAppInfo.new_from_filename(path).get_commandline()
        else:
            entry = GLib.KeyFile()
            entry.load_from_file(path, GLib.KeyFileFlags.NONE)
            commandline = entry.get_string("Desktop Action " + action, "Exec")
        args = [a for a in shlex.split(commandline) if not re.fullmatch("%[a-zA-Z]", a)]
        token = self.activation_token(re.sub(r"\.desktop$", "", desktop_id))
        return self.popen(args, dict(self.env, XDG_ACTIVATION_TOKEN=token))

    def launch_action_from_launcher(self, desktop_id, action):
        return self.launch_from_launcher(desktop_id, action)

    # --- Plasma's shell --------------------------------------------------------------------

    def start_plasma(self, session):
        """Plasma's own services in place of the stand-ins: kded5, whose
        status notifier module is KDE's tray watcher, the activity manager
        the shell needs, and plasmashell, whose panel holds the task manager
        and the system tray and which is the notification server. Answers
        the panel's (x, y, width, height)."""
        session.stop_tray_host()
        session.stop_notifications()
        env = dict(self.env, QT_QPA_PLATFORM="wayland", KDE_FULL_SESSION="true",
                   KDE_SESSION_VERSION="5")
        for args, name, log in [
                (["kded5"], "org.kde.StatusNotifierWatcher", "kded5.log"),
                ([ACTIVITY_MANAGER], "org.kde.ActivityManager", "kactivitymanagerd.log"),
                (["plasmashell", "--no-respawn"], "org.freedesktop.Notifications",
                 "plasmashell.log")]:
            session._popen(args, env=env, log=log)
            wait_until(lambda: session.bus.has_owner(name), timeout=60,
                       message="%s on the bus" % name)
        return wait_until(lambda: self.shell_windows("dock"), timeout=60,
                          message="Plasma's panel")[0]

    def shell_windows(self, kind):
        """(x, y, width, height) of the windows of a kind ("dock",
        "notification", "tooltip", ...) that KWin shows."""
        return [tuple(r) for r in self.script(
            "return workspace.clientList().filter(w => w.%s && !w.hidden)"
            ".map(w => rect(w.frameGeometry));" % kind)]

    # --- the rest --------------------------------------------------------------------------

    def screenshot(self, path, area=None):
        """The whole output (or an area of it) as KWin composes it, taken
        into the desktop user's directory and moved to path."""
        scratch = os.path.join(self.runtime_dir, "screenshot-%d.png" % time.monotonic_ns())
        self.wire("screenshot", path=scratch, area=area)
        shutil.move(scratch, path)

    def screenshot_window(self, wid, path):
        self.screenshot(path, area=list(self._layout(wid)))

    def shutdown(self):
        try:
            self.conn.close_sync(None)
        except GLib.Error:
            pass


def _trusted_client(session):
    """A copy of the interpreter under a name of its own, for KWin to find
    the desktop entry that grants it fake input, launcher tokens and
    screenshots: KWin looks entries up by the client's executable."""
    kde = os.path.join(session.root, "kde")
    os.makedirs(kde, exist_ok=True)
    executable = os.path.join(kde, "e2e-kwin-client")
    shutil.copy(os.path.realpath(sys.executable), executable)
    apps = os.path.join(session.data_home, "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "e2e-kwin-client.desktop"), "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nType=Application\nName=End-to-end input\nNoDisplay=true\n"
                "Exec=%s\n"
                "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,"
                "org_kde_plasma_window_management\n"
                "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n" % executable)
    return executable


def _kwin_binary(session):
    """kwin_wayland without its file capability (CAP_SYS_RESOURCE, for
    real-time scheduling): where the bounding set lacks it, as in containers,
    executing the installed file fails with EPERM. A copy has none."""
    copy = os.path.join(session.root, "kde", "kwin_wayland")
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    shutil.copy(KWIN, copy)
    return copy


def start_kde(session, screen):
    """Starts kwin_wayland on a virtual output for the session (as its
    unprivileged user when the tests run as root), after the session bus,
    and answers a KWin for it."""
    width, height = (int(n) for n in screen.split("x")[:2])
    kwin = _kwin_binary(session)
    client = _trusted_client(session)
    install_desktop_entry(session)
    # The shell's own entry, by which KWin grants it window management (its
    # task manager) as on a Plasma desktop: the session's data directories
    # hold no system applications.
    if os.path.exists(PLASMASHELL_ENTRY):
        shutil.copy(PLASMASHELL_ENTRY, os.path.join(session.data_home, "applications"))
    session._give_to_user(session.root)
    env = session.base_env()
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    before = set(os.listdir(session.runtime_dir))
    # A socket name of its own: libwayland's fallback without WAYLAND_DISPLAY
    # is wayland-0, and a client started without a display must find none.
    proc = session._popen([kwin, "--virtual", "--no-lockscreen", "--no-global-shortcuts",
                           "--width", str(width), "--height", str(height),
                           "--scale", str(session.scale), "--socket", SOCKET],
                          env=env, log="kwin.log")
    display = wait_until(lambda: proc.poll() is None and (
        SOCKET if SOCKET in set(os.listdir(session.runtime_dir)) - before else None)
        or (proc.poll() is not None and "ended"), timeout=30, message="KWin's Wayland socket")
    if display == "ended":
        raise RuntimeError("kwin_wayland ended with status %d" % proc.returncode)
    wait_until(lambda: session.bus.has_owner("org.kde.KWin"), timeout=30,
               message="KWin on the session bus")
    client_env = dict(env, WAYLAND_DISPLAY=display)
    # Its answers on its standard output; only its complaints in the log.
    helper = subprocess.Popen([client, os.path.join(HERE, "kwin_client.py")], env=client_env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=open(os.path.join(session.logs, "kwin_client.log"), "ab"),
                              start_new_session=True, **session.user_args())
    session.procs.append(helper)
    if not helper.stdout.readline():
        raise RuntimeError("the harness's Wayland client did not start")
    kwin_ = KWin(session.bus_address, session.runtime_dir, display, env, (width, height),
                 session.scale, helper,
                 lambda args, env_: session._popen(args, env=env_, log="launcher.log"),
                 user=session.user_args())

    def up():
        try:
            return kwin_.ready()
        except (GLib.Error, KWinError):
            return False
    wait_until(up, timeout=30, message="KWin runs scripts")
    return kwin_
