"""The start-up timeline: when each step of one start happened, on the
monotonic clock, in ms after the runner's exec of the client.

The runner (bench.py) and the test service (service.py) share one process
and so one clock. Three listeners run for the whole benchmark and cost
nothing while nothing happens: the window manager's list of managed windows
(X11) or the compositor's window events (sway), and owner changes of the
client's name on the session bus. While a client starts, one poller looks
for the engine's helper processes in /proc. The service notes the page's
request and the page reports its own events (service.py's page script).
"""
import json
import os
import re
import socket
import struct
import subprocess
import sys
import threading
import time

# The end-to-end tests' /proc reader and sway's IPC; the report and the
# results check import this file on their own.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
from harness.processes import CLOCK_TICKS, WEB_PROCESS  # noqa: E402
from harness.sway import IPC_MAGIC  # noqa: E402

# The name the client's application registers on the session bus, which
# makes it the single instance (src/core/service/packaged.h, kIdentifier).
APPLICATION_ID = "app.brisquel.desktop"
# The kernel keeps 15 characters of a command name.
NETWORK_PROCESS = "WebKitNetworkPr"
CHROMIUM_RENDERER = "--type=renderer"
CHROMIUM_NETWORK = "--utility-sub-type=network.mojom.NetworkService"

# (key, label) in the order a start usually goes through them.
STEPS = [
    ("exec", "exec"),
    ("bus_name", "application's name owned on the session bus"),
    ("network_process", "network process spawned"),
    ("web_process", "web process spawned"),
    ("window", "window mapped"),
    ("request", "page request received by the service"),
    ("first_byte", "first byte of the page sent"),
    ("dom_content_loaded", "DOMContentLoaded"),
    ("load", "load event"),
    ("first_frame", "first animation frame after load"),
    ("report", "page's load report received (the start-up figure)"),
]

# Orders that hold in every start, whatever the client: the service answers
# what it received, the page is parsed from what was sent, and the page's
# events come in the order the engine fires them. A page time is mapped onto
# the monotonic clock no earlier than it happened (see page_origin), so
# these hold after the mapping too.
CERTAIN_ORDER = [
    ("network_process", "request"),
    ("request", "first_byte"),
    ("first_byte", "dom_content_loaded"),
    ("web_process", "dom_content_loaded"),
    ("dom_content_loaded", "load"),
    ("load", "first_frame"),
    ("load", "report"),
]


def expected_steps(kind):
    """The steps a client of this kind goes through: only brisquel owns a
    name on the bus."""
    return [key for key, _ in STEPS if key != "bus_name" or kind == "brisquel"]


def figure(start_kind, step):
    """The figure's key in the results, e.g. timeline_cold_window_ms."""
    return "timeline_%s_%s_ms" % (start_kind, step)


class Events:
    """Times of things a listener saw, in the order it saw them."""

    def __init__(self):
        self.lock = threading.Condition()
        self.items = []

    def add(self, when, value):
        with self.lock:
            self.items.append((when, value))
            self.lock.notify_all()

    def first(self, after, accept, timeout):
        """The time of the first event at or after `after` whose value
        `accept` takes, waiting up to `timeout` s for it; None if none came.
        `accept` may ask the display server, so it runs outside the lock."""
        deadline = time.monotonic() + timeout
        checked = 0
        while True:
            with self.lock:
                items = self.items[checked:]
                checked += len(items)
            for when, value in items:
                if when >= after and accept(value):
                    return when
            with self.lock:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                if len(self.items) == checked:
                    self.lock.wait(left)


# ---- Listeners for the whole run

class X11Windows:
    """Windows as openbox starts managing them: it adds a window to the
    root window's _NET_CLIENT_LIST when it maps it on the client's request,
    and `xprop -spy` prints each change as it happens. Which process a window
    belongs to is asked afterwards (_NET_WM_PID), out of the start's way."""

    def __init__(self):
        self.events = Events()
        self.proc = subprocess.Popen(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
        threading.Thread(target=self.listen, daemon=True).start()

    def listen(self):
        listed = None
        for line in self.proc.stdout:
            now = time.monotonic()
            ids = [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", line)]
            if listed is not None:
                for window in ids:
                    if window not in listed:
                        self.events.add(now, window)
            listed = set(ids)

    def pid(self, window):
        out = subprocess.run(["xprop", "-id", str(window), "_NET_WM_PID"],
                             capture_output=True, text=True).stdout
        found = re.search(r"=\s*(\d+)", out)
        return int(found.group(1)) if found else None

    def first(self, after, pids, timeout):
        # Not remembered across starts: the X server hands a new client the
        # window ids of one that went.
        return self.events.first(after, lambda window: self.pid(window) in pids, timeout)

    def close(self):
        self.proc.terminate()


class SwayWindows:
    """Windows as sway maps them: its IPC's window events ("new" is sent
    when a view is mapped), with the client's process id."""
    SUBSCRIBE = 2
    WINDOW_EVENT = 0x80000003

    def __init__(self, ipc_socket):
        self.events = Events()
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(ipc_socket)
        body = json.dumps(["window"]).encode()
        self.socket.sendall(IPC_MAGIC + struct.pack("<II", len(body), self.SUBSCRIBE) + body)
        kind, reply = self.receive()
        if kind != self.SUBSCRIBE or not json.loads(reply).get("success"):
            raise RuntimeError("sway refused the window events: %r" % reply)
        threading.Thread(target=self.listen, daemon=True).start()

    def exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.socket.recv(n - len(data))
            if not chunk:
                raise ConnectionError("sway closed its IPC socket")
            data += chunk
        return data

    def receive(self):
        head = self.exactly(len(IPC_MAGIC) + 8)
        length, kind = struct.unpack_from("<II", head, len(IPC_MAGIC))
        return kind, self.exactly(length)

    def listen(self):
        try:
            while True:
                kind, body = self.receive()
                now = time.monotonic()
                if kind == self.WINDOW_EVENT:
                    event = json.loads(body)
                    if event.get("change") == "new":
                        self.events.add(now, event.get("container", {}).get("pid"))
        except (OSError, ValueError):
            pass  # sway ended with the run

    def first(self, after, pids, timeout):
        return self.events.first(after, lambda pid: pid in pids, timeout)

    def close(self):
        self.socket.close()


class BusName:
    """Times at which a name on the session bus got an owner, from the bus's
    NameOwnerChanged signal, on a connection of its own served by a thread
    of its own."""

    def __init__(self, name):
        self.name = name
        self.events = Events()
        ready = threading.Event()
        self.failure = None
        threading.Thread(target=self.listen, args=(ready,), daemon=True).start()
        ready.wait(10)
        if self.failure:
            raise RuntimeError("no session bus to watch %s on: %s" % (name, self.failure))

    def listen(self, ready):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        context = GLib.MainContext.new()
        context.push_thread_default()
        try:
            address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
            bus = Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                 "NameOwnerChanged", "/org/freedesktop/DBus", self.name,
                                 Gio.DBusSignalFlags.NONE, self.changed)
            # The match rule is in place once a call after it has returned.
            bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "GetId", None, None,
                          Gio.DBusCallFlags.NONE, 10000, None)
        except GLib.Error as e:
            self.failure = e.message
            ready.set()
            return
        ready.set()
        while True:
            context.iteration(True)

    def changed(self, connection, sender, path, interface, signal, parameters):
        now = time.monotonic()
        _, _, owner = parameters.unpack()
        if owner:
            self.events.add(now, owner)

    def first(self, after, timeout):
        return self.events.first(after, lambda owner: True, timeout)


# ---- The helper processes of one start

def read_stat(pid):
    """(parent, session, start) of a process, its start on the monotonic
    clock; None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid, encoding="utf-8", errors="replace") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    # The kernel counts a process's start in clock ticks on the boot clock,
    # which runs with the monotonic clock apart from time suspended.
    offset = time.clock_gettime(time.CLOCK_BOOTTIME) - time.monotonic()
    return int(fields[1]), int(fields[3]), int(fields[19]) / CLOCK_TICKS - offset


def read_text(pid, name):
    try:
        with open("/proc/%d/%s" % (pid, name), "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return None


class Helpers:
    """Polls /proc while a client starts for the first web and network
    process of its tree. Each is timed by the kernel's record of when it was
    forked, so the poll need only see it some time while it runs, not the
    moment it appears. It stays cheap: it reads only the processes that are
    new since the last poll, and the tree's members not yet told apart (a
    process may exec into a helper after it was forked)."""
    INTERVAL = 0.05

    def __init__(self, kind):
        self.kind = kind
        # Taken before the client exists, so nothing in it is of its tree.
        self.known = set(self.listing())
        self.found = {}
        self.stopping = threading.Event()
        self.thread = None

    @staticmethod
    def listing():
        return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]

    def start(self, root):
        self.root = root
        self.members = {root}
        self.pending = {root}
        self.starts = {}
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def stop(self):
        """Ends the polling after one last look; answers {step: monotonic time}."""
        self.stopping.set()
        self.thread.join()
        return dict(self.found)

    def run(self):
        self.polls = 0
        while True:
            self.polls += 1
            self.poll()
            if len(self.found) == 2 or self.stopping.wait(self.INTERVAL):
                break
        if len(self.found) < 2:
            self.poll()
        # What the polling cost the start it watched.
        self.cpu_ms = time.thread_time() * 1000.0

    def classify(self, pid):
        if self.kind == "chromium":
            command = read_text(pid, "cmdline") or ""
            if CHROMIUM_RENDERER in command:
                return "web_process"
            if CHROMIUM_NETWORK in command:
                return "network_process"
            return None
        name = read_text(pid, "comm")
        return {WEB_PROCESS: "web_process", NETWORK_PROCESS: "network_process"}.get(name)

    def poll(self):
        new = [pid for pid in self.listing() if pid not in self.known]
        self.known.update(new)
        stats = {pid: read_stat(pid) for pid in new}
        # A child may be listed before its parent; whatever left the tree by
        # a double fork kept the session the client was started in.
        grew = True
        while grew:
            grew = False
            for pid, stat in stats.items():
                if stat and pid not in self.members and (stat[0] in self.members or
                                                         stat[1] == self.root):
                    self.members.add(pid)
                    self.pending.add(pid)
                    self.starts[pid] = stat[2]
                    grew = True
        for pid in list(self.pending):
            step = self.classify(pid)
            if step is None:
                continue
            self.pending.discard(pid)
            started = self.starts.get(pid)
            if started is None:
                stat = read_stat(pid)
                started = stat[2] if stat else time.monotonic()
            if step not in self.found or started < self.found[step]:
                self.found[step] = started


# ---- One start put together

def page_origin(reports):
    """The page clock's zero on the monotonic clock. A report carries the
    page's performance.now() when it was sent; it is received a little later,
    so each report gives a zero no earlier than the true one, and the
    earliest is the closest."""
    found = [r["received_mono"] - r["sent"] / 1000.0 for r in reports
             if r and isinstance(r.get("sent"), (int, float)) and "received_mono" in r]
    return min(found) if found else None


def steps(kind, exec_time, helpers, page_request, loaded, timeline_report, window, bus_name):
    """{step: ms after exec} of the steps that were seen."""
    at = {"exec": exec_time, "window": window, "bus_name": bus_name}
    at.update(helpers)
    if page_request:
        at["request"], at["first_byte"] = page_request
    at["report"] = loaded.get("received_mono")
    origin = page_origin([loaded, timeline_report])
    if origin is not None and timeline_report:
        for key in ("dom_content_loaded", "load", "first_frame"):
            value = timeline_report.get(key)
            if isinstance(value, (int, float)) and value > 0:
                at[key] = origin + value / 1000.0
    wanted = expected_steps(kind)
    return {key: (when - exec_time) * 1000.0 for key, when in at.items()
            if key in wanted and when is not None}
