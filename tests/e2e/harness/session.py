"""A throwaway desktop for one test: an X server with a window manager (or,
with BRISQUEL_E2E_DISPLAY=wayland, a headless Wayland compositor, or with
BRISQUEL_E2E_DISPLAY=gnome, a headless GNOME Shell, or with
BRISQUEL_E2E_DISPLAY=kde, a headless KWin), a
private session bus with stand-in desktop services, fresh user directories,
a recorder in place of the default applications, and the client itself."""

import atexit
import json
import os
import pwd
import shutil
import socket
import signal
import subprocess
import tempfile
import time

from . import bus as busmod
from .waiting import wait_until  # noqa: F401 (the tests import it from here)
from .x11 import X11

# On Wayland the desktop runs as this user when the tests run as root: sway
# refuses to run as root.
WAYLAND_USER = "brisquel-e2e"
# The desktop: "x11" (openbox), "wayland" (sway), "gnome" (GNOME Shell) or
# "kde" (KWin);
# BACKEND is the display protocol its clients speak.
DESKTOP = os.environ.get("BRISQUEL_E2E_DISPLAY", "x11")
BACKEND = "x11" if DESKTOP == "x11" else "wayland"

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
APP_ID = "app.brisquel.desktop"
SCREEN = "1600x1000x24"

# Schemes whose default application is the recorder.
RECORDED_SCHEMES = ["http", "https", "mailto", "tel", "brisquel-e2e"]

# Shared with scripts/run.sh's demo run.
DBUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                           "scripts", "session-bus.conf.in")

_system_share = None


def system_share_without_handlers(root):
    """A copy of /usr/share made of links, less the installed applications,
    so the desktop's default-application lookup finds only the recorder while
    schemas, icons, fonts and the MIME database stay in reach."""
    global _system_share
    if _system_share and os.path.isdir(_system_share):
        return _system_share
    share = os.path.join(root, "share")
    os.makedirs(share, exist_ok=True)
    atexit.register(shutil.rmtree, root, True)
    for entry in os.listdir("/usr/share"):
        if entry in ("applications", "dbus-1"):
            continue
        os.symlink(os.path.join("/usr/share", entry), os.path.join(share, entry))
    _system_share = share
    return share


def desktop_user():
    """(uid, gid) of the unprivileged user the Wayland desktop runs as, made
    on first use; None when the tests do not run as root."""
    if os.getuid() != 0:
        return None
    try:
        entry = pwd.getpwnam(WAYLAND_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                        "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin",
                        WAYLAND_USER], check=True, capture_output=True)
        entry = pwd.getpwnam(WAYLAND_USER)
    return entry.pw_uid, entry.pw_gid


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except (ProcessLookupError, PermissionError):
        return False


def _kill(proc, grace=3, helpers_end_alone=True):
    """Ends a process started in a session of its own, and everything it
    started (the web engine's helper processes), leader or not. With
    helpers_end_alone False, whatever outlives the leader is killed at once:
    at the session's end nothing reads what the engine's processes would
    still write, and they take a second or two to go."""
    if proc is None:
        return
    pgid = proc.pid
    if proc.poll() is None or _group_alive(pgid):
        try:
            os.killpg(pgid, signal.SIGTERM)
        except (ProcessLookupError, PermissionError):
            pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline and (proc.poll() is None or (
            helpers_end_alone and _group_alive(pgid))):
        time.sleep(0.05)
    if proc.poll() is None or _group_alive(pgid):
        try:
            os.killpg(pgid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        proc.wait(grace)
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline and _group_alive(pgid):
            time.sleep(0.05)


class Client:
    """One started client process."""

    def __init__(self, session, proc, name, out_path, err_path):
        self.session = session
        self.proc = proc
        self.name = name
        self.out_path = out_path
        self.err_path = err_path

    def wait(self, timeout=15):
        """Waits for the process to end; answers its exit status."""
        return self.proc.wait(timeout)

    def running(self):
        return self.proc.poll() is None

    @property
    def stderr(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    @property
    def stdout(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def kill(self):
        _kill(self.proc)


class DesktopSession:
    def __init__(self, binary, service, lang="C.UTF-8", artifacts=None, keep=False,
                 screen=SCREEN, desktop=DESKTOP, scale=1):
        self.screen = screen
        self.scale = scale
        self.desktop = desktop
        self.backend = "x11" if desktop == "x11" else "wayland"
        self.user = desktop_user() if self.backend == "wayland" else None
        self.x = None
        self.binary = binary
        self.service = service
        self.lang = lang
        self.artifacts = artifacts
        self.keep = keep
        self.root = tempfile.mkdtemp(prefix="brisquel-e2e-")
        self.procs = []
        self.clients = []
        self.tray_proc = None
        self.bus = None
        self.notify_monitor = None

        def d(*parts):
            path = os.path.join(self.root, *parts)
            os.makedirs(path, exist_ok=True)
            return path

        self.home = d("home")
        self.config_home = d("home", ".config")
        self.data_home = d("home", ".local", "share")
        self.cache_home = d("home", ".cache")
        self.runtime_dir = d("runtime")
        os.chmod(self.runtime_dir, 0o700)
        self.logs = d("logs")
        self.bin_dir = d("bin")
        self.config_dir = os.path.join(self.config_home, APP_ID)
        self.settings_path = os.path.join(self.config_dir, "settings.json")
        self.window_state_path = os.path.join(self.config_dir, ".window-state.json")
        self.opened_path = os.path.join(self.root, "opened.txt")
        self.opened_tokens_path = os.path.join(self.root, "opened-tokens.txt")
        self.tray_log = os.path.join(self.logs, "tray.jsonl")
        self.data_dirs = system_share_without_handlers(tempfile.gettempdir() + "/brisquel-e2e-share-%d" % os.getpid())

    # --- set-up ------------------------------------------------------------------------

    def start(self):
        self._install_recorder()
        self._give_to_user(self.root)
        if self.desktop == "gnome":
            # The shell needs the session bus, and brings its own
            # notification server. The stand-in tray host stands for the
            # tray extension many GNOME users add; tests of the tray-less
            # desktop stop it.
            from .gnome import start_gnome
            self._start_bus()
            self.notify_monitor = busmod.NotifyMonitor(self.bus_address)
            self.x = start_gnome(self, self.screen)
        elif self.desktop == "kde":
            # KWin registers itself on the session bus; the stand-in
            # notification daemon and tray host stand for Plasma's shell.
            from .kde import start_kde
            self._start_bus()
            self.x = start_kde(self, self.screen)
            self.start_notifications()
        else:
            if self.desktop == "wayland":
                from .sway import start_sway
                self.x = start_sway(self, self.screen)
            else:
                self._start_x()
            self._start_bus()
            self.start_notifications()
        self.start_tray_host()
        return self

    def user_args(self):
        """Popen arguments that run a desktop process as the desktop's user."""
        if not self.user:
            return {}
        return {"user": self.user[0], "group": self.user[1], "extra_groups": []}

    def _give_to_user(self, path):
        if not self.user:
            return
        for top, dirs, files in os.walk(path):
            for entry in [top] + [os.path.join(top, n) for n in dirs + files]:
                try:
                    os.lchown(entry, *self.user)
                except OSError:
                    pass  # a read-only file system a test mounted

    def _popen(self, args, env=None, log=None, **kw):
        out = open(os.path.join(self.logs, log), "ab") if log else subprocess.DEVNULL
        proc = subprocess.Popen(args, env=env or self.base_env(), stdout=kw.pop("stdout", out),
                                stderr=subprocess.STDOUT if log else subprocess.DEVNULL,
                                start_new_session=True, **self.user_args(), **kw)
        self.procs.append(proc)
        return proc

    # Display numbers the harness tries, clear of xvfb-run's (99 up). Each
    # is taken by Xvfb's own lock file in /tmp, which end-to-end runs in
    # network namespaces of their own share: with -displayfd alone Xvfb
    # takes no lock and checks only its abstract socket, which is private to
    # a namespace, so two runs could both take :0 and the later one would
    # replace the earlier one's socket file, the only way to the display
    # from inside the web engine's sandbox.
    FIRST_DISPLAY = 20

    def _start_x(self):
        for number in range(self.FIRST_DISPLAY, self.FIRST_DISPLAY + 60):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            started = self._try_x(number)
            if started:
                break
        else:
            raise RuntimeError("Xvfb did not start on any display")
        self.display = ":" + started
        self.x = X11(self.display, self.base_env())
        self._popen(["openbox", "--sm-disable"], env=self.base_env(), log="openbox.log")
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.x.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
            timeout=15, message="window manager running")

    def _try_x(self, display):
        """Starts Xvfb on :display; answers its number once it listens, or
        None when another server holds that display."""
        proc = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", self.screen,
                                 "-nolisten", "tcp", "-noreset", "+extension", "GLX"],
                                stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(self.logs, "xvfb.log"), "ab"),
                                start_new_session=True)
        lock = "/tmp/.X%d-lock" % display
        deadline = time.monotonic() + 15
        while True:
            if proc.poll() is not None:
                return None  # the display is another server's
            try:
                with open(lock) as f:
                    ours = int(f.read().strip() or 0) == proc.pid
                if ours:
                    with socket.socket(socket.AF_UNIX) as s:
                        s.connect("/tmp/.X11-unix/X%d" % display)
                    break
            except (OSError, ValueError):
                pass
            if time.monotonic() > deadline:
                proc.kill()
                proc.wait()
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.05)
        self.procs.append(proc)
        return str(display)

    def _start_bus(self):
        self.bus_address = self._dbus_daemon("bus", "session.conf", "dbus.log")
        self.bus = busmod.Bus(self.bus_address)

    def start_system_bus(self):
        """A private bus the client takes for the system bus, for stand-ins
        of system services (python-dbusmock's networkmanager and logind)."""
        self.system_bus_address = self._dbus_daemon("system-bus", "system.conf",
                                                    "system-dbus.log")
        self.system_bus = busmod.Bus(self.system_bus_address)
        return self.system_bus

    def start_system_mock(self, template, log):
        self._popen([PYTHON, "-m", "dbusmock", "--system", "--template", template],
                    env=dict(self.base_env(), DBUS_SYSTEM_BUS_ADDRESS=self.system_bus_address),
                    log=log)

    def _dbus_daemon(self, name, conf_name, log):
        bus_dir = os.path.join(self.root, name)
        os.makedirs(bus_dir, exist_ok=True)
        conf = os.path.join(self.root, conf_name)
        with open(conf, "w") as f:
            with open(DBUS_CONFIG) as template:
                text = template.read().replace("@BUS_DIR@", bus_dir)
                if self.user:
                    # The bus belongs to the desktop's user; the test, root,
                    # talks to it too.
                    text = text.replace('<policy context="default">',
                                        '<policy context="default">\n    <allow user="root"/>')
                f.write(text)
        self._give_to_user(bus_dir)
        proc = subprocess.Popen(["dbus-daemon", "--config-file=" + conf, "--nofork",
                                 "--print-address=1"], stdout=subprocess.PIPE,
                                stderr=open(os.path.join(self.logs, log), "ab"),
                                start_new_session=True, **self.user_args())
        self.procs.append(proc)
        address = proc.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        return address

    def start_notifications(self):
        self._popen([PYTHON, "-m", "dbusmock", "--session", "--template", "notification_daemon"],
                    log="notifications.log")
        wait_until(lambda: self.bus.has_owner(busmod.NOTIFY_NAME), timeout=15,
                   message="notification daemon on the bus")

    def stop_notifications(self):
        """Ends whichever notification daemon owns the bus name now."""
        for p in self.procs:
            # On GNOME the shell's own server steps aside the same way; the
            # stand-in logind on the system bus stays.
            if p.poll() is None and ("--session" in p.args or any(
                    a.endswith(("notifier.py", "org.gnome.Shell.Notifications"))
                    for a in p.args)):
                _kill(p)
        wait_until(lambda: not self.bus.has_owner(busmod.NOTIFY_NAME), timeout=5,
                   message="notification daemon gone")

    def start_stand_in_notifications(self, answer=True, markup=False):
        """Puts harness/notifier.py in the notification daemon's place: a
        fast one that answers, or (answer False) one that never does; one
        that reads markup in bodies, or (markup False) one that does not."""
        self.stop_notifications()
        self.notifier_log = os.path.join(self.logs, "notifier.jsonl")
        mark = len(self._notifier_records())
        self._popen([PYTHON, os.path.join(HERE, "notifier.py"), self.notifier_log,
                     "answer" if answer else "silent", "markup" if markup else "plain"],
                    log="notifier.log")
        wait_until(lambda: any(r["event"] == "ready" for r in self._notifier_records()[mark:]),
                   timeout=15, message="stand-in notification daemon ready")

    def _notifier_records(self):
        path = getattr(self, "notifier_log", None)
        if not path or not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.endswith("\n")]

    def stand_in_notifications(self):
        """(summary, body) of every Notify the stand-in daemon received."""
        return [(r["summary"], r["body"]) for r in self._notifier_records()
                if r["event"] == "notify"]

    def stand_in_notification_records(self):
        """Every Notify the stand-in daemons received, whole: summary, body,
        whether that daemon read markup, and the client's bus name."""
        return [r for r in self._notifier_records() if r["event"] == "notify"]

    def start_tray_host(self):
        """Starts (or starts again) the stand-in tray host."""
        mark = len(self.tray_events())
        self.tray_proc = self._popen([PYTHON, os.path.join(HERE, "tray_host.py"), self.tray_log],
                                     log="tray_host.log")
        wait_until(lambda: any(e["event"] == "ready" for e in self.tray_events()[mark:]),
                   timeout=15, message="tray host ready")

    def stop_tray_host(self):
        _kill(self.tray_proc)
        wait_until(lambda: not self.bus.has_owner("org.kde.StatusNotifierWatcher"), timeout=5,
                   message="tray host gone")

    def _install_recorder(self):
        script = os.path.join(self.bin_dir, "record-open")
        with open(script, "w") as f:
            # Also what the launch handed over to bring the opened
            # application to the front.
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\" >> '%s'; done\n"
                    "printf '%%s %%s\\n' \"${XDG_ACTIVATION_TOKEN:--}\" \"${DESKTOP_STARTUP_ID:--}\""
                    " >> '%s'\n" % (self.opened_path, self.opened_tokens_path))
        os.chmod(script, 0o755)
        # A shell-level opener for clients that ask xdg-open.
        shim = os.path.join(self.bin_dir, "xdg-open")
        shutil.copy(script, shim)
        apps = os.path.join(self.data_home, "applications")
        os.makedirs(apps, exist_ok=True)
        mimes = ";".join("x-scheme-handler/" + s for s in RECORDED_SCHEMES) + ";"
        with open(os.path.join(apps, "e2e-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n"
                    "MimeType=%s\nNoDisplay=true\nStartupNotify=true\n" % (script, mimes))
        defaults = "[Default Applications]\n" + "".join(
            "x-scheme-handler/%s=e2e-recorder.desktop\n" % s for s in RECORDED_SCHEMES)
        for path in (os.path.join(apps, "mimeapps.list"),
                     os.path.join(self.config_home, "mimeapps.list")):
            with open(path, "w") as f:
                f.write(defaults)

    # --- environment -------------------------------------------------------------------

    def base_env(self):
        env = {
            "PATH": self.bin_dir + ":/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "USER": os.environ.get("USER", "root"),
            "LANG": self.lang,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_DATA_DIRS": self.data_dirs,
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": self.backend,
            "LIBGL_ALWAYS_SOFTWARE": "1",
        }
        if getattr(self, "display", None):
            env["DISPLAY"] = self.display
        if self.desktop == "kde":
            # As Plasma's session sets it for every application.
            env["XDG_CURRENT_DESKTOP"] = "KDE"
        if self.scale != 1 and self.backend == "x11":
            env["GDK_SCALE"] = str(self.scale)
        if self.backend == "wayland" and self.x is not None:
            env["WAYLAND_DISPLAY"] = self.x.wayland_display
        if getattr(self, "bus_address", None):
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        if getattr(self, "system_bus_address", None):
            env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus_address
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                env[k] = os.environ[k]
        return env

    # --- the client --------------------------------------------------------------------

    def write_settings(self, text):
        os.makedirs(self.config_dir, exist_ok=True)
        with open(self.settings_path, "w", encoding="utf-8") as f:
            f.write(text)

    def start_client(self, *args, env=None, unset=(), binary=None, cwd=None):
        env_ = self.base_env()
        env_.update(env or {})
        for k in unset:
            env_.pop(k, None)
        # Tests write the client's files as root; the client must own them.
        self._give_to_user(self.root)
        n = len(self.clients)
        out_path = os.path.join(self.logs, "client-%d.out" % n)
        err_path = os.path.join(self.logs, "client-%d.err" % n)
        proc = subprocess.Popen([binary or self.binary] + list(args), env=env_,
                                stdout=open(out_path, "wb"), stderr=open(err_path, "wb"),
                                stdin=subprocess.DEVNULL, start_new_session=True,
                                cwd=cwd or self.home, **self.user_args())
        client = Client(self, proc, n, out_path, err_path)
        self.clients.append(client)
        return client

    def launch(self, *args, settings=None, page="main", **kw):
        """Starts the client and waits for its window and the service's
        first page; answers (client, window id)."""
        if settings is not None:
            self.write_settings(settings)
        client = self.start_client(*args, **kw)
        wid = self.x.wait_window(timeout=40)
        if page:
            self.service.wait_load(page, timeout=40)
        return client, wid

    # --- the tray and launcher, as the stand-in host saw them -------------------------

    def tray_events(self, event=None):
        if not os.path.exists(self.tray_log):
            return []
        out = []
        with open(self.tray_log, encoding="utf-8") as f:
            for line in f:
                if line.strip():
                    rec = json.loads(line)
                    if event is None or rec["event"] == event:
                        out.append(rec)
        return out

    def tray_item(self, timeout=30, count=1):
        """(bus name, object path) of the newest registered tray item, once
        at least count registrations happened."""
        regs = wait_until(lambda: (lambda r: r if len(r) >= count else None)(
            self.tray_events("registered")), timeout=timeout, message="tray item registered")
        return regs[-1]["bus_name"], regs[-1]["path"]

    def tooltip_text(self, item):
        return self.bus.tooltip(item)[2]

    def badges(self):
        return [e for e in self.tray_events("launcher")]

    def wait_tooltip(self, item, text, timeout=10):
        return wait_until(lambda: self.tooltip_text(item) == text, timeout=timeout,
                          message="tooltip %r (now %r)" % (text, self.tooltip_text(item)))

    # --- the default-application recorder ----------------------------------------------

    def config_file(self, name):
        """A JSON file of the client's configuration directory, read; None
        while there is none."""
        path = os.path.join(self.config_dir, name)
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    def opened(self):
        if not os.path.exists(self.opened_path):
            return []
        with open(self.opened_path, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f if line.strip()]

    def opened_tokens(self):
        """(XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID) of every opener run,
        "-" where unset."""
        if not os.path.exists(self.opened_tokens_path):
            return []
        with open(self.opened_tokens_path, encoding="utf-8") as f:
            return [tuple(line.split()) for line in f if line.strip()]

    def wait_opened(self, address, timeout=10):
        return wait_until(lambda: address in self.opened(), timeout=timeout,
                          message="%s handed to the default application (got %r)"
                          % (address, self.opened()))

    # --- notifications -----------------------------------------------------------------

    def notifications(self):
        if self.notify_monitor:
            return self.notify_monitor.notifications()
        return self.bus.notifications()

    def wait_notifications(self, count, timeout=10):
        return wait_until(lambda: (lambda n: n if len(n) >= count else None)(self.notifications()),
                          timeout=timeout, message="%d notifications" % count)

    # --- tear-down ---------------------------------------------------------------------

    def save_artifacts(self, name):
        if not self.artifacts:
            return None
        dest = os.path.join(self.artifacts, name)
        os.makedirs(dest, exist_ok=True)
        try:
            self.x.screenshot(os.path.join(dest, "screen.png"))
        except Exception:  # noqa: BLE001 - best effort while failing anyway
            pass
        for entry in os.listdir(self.logs):
            shutil.copy(os.path.join(self.logs, entry), dest)
        for path in (self.settings_path, self.window_state_path, self.opened_path):
            # A test may have put a pipe, a directory or a file it cannot
            # read in a file's place.
            if os.path.isfile(path) and os.access(path, os.R_OK):
                shutil.copy(path, dest)
        return dest

    def close(self):
        for c in self.clients:
            _kill(c.proc, helpers_end_alone=False)
        if self.x:
            self.x.shutdown()
        if self.notify_monitor:
            self.notify_monitor.close()
        if self.bus:
            self.bus.close()
        if getattr(self, "system_bus", None):
            self.system_bus.close()
        for p in reversed(self.procs):
            _kill(p)
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)
