#!/usr/bin/python3
"""Runs brisquel, the floor shell and Chromium in app mode side by side
against the local test service and writes the figures.

Called by bench/run.sh inside Xvfb (or, with --display wayland, on a headless
sway it starts itself) and a private session bus; see bench/README.md for
what each figure means.
"""
import argparse
import datetime
import json
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402
import service as bench_service  # noqa: E402
# The Wayland desktop is the end-to-end tests' headless sway.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
from harness import sway as sway_harness  # noqa: E402
from harness.processes import CLOCK_TICKS, process_table  # noqa: E402
import mappings  # noqa: E402
import timeline  # noqa: E402

# "x11" (Xvfb with openbox) or "wayland" (headless sway), from --display.
DISPLAY_KIND = "x11"

# Page calls made before the timed ones, so the first timings are not the
# engine's compiling the call path.
BRIDGE_WARMUP = 20

CHROMIUM_FLAGS = [
    "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-quic", "--disable-gpu",
    "--password-store=basic", "--window-size=1200,820",
] + (["--no-sandbox"] if os.geteuid() == 0 else [])  # Chromium refuses root otherwise


def log(text):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), text), flush=True)


# ---- The process tree

def tree(root):
    """Every process started from `root`: its descendants, and whatever
    left the tree by a double fork but kept the session it was started in."""
    table = process_table()
    members = {pid for pid, entry in table.items() if entry["sid"] == root}
    if root in table:
        members.add(root)
    grew = True
    while grew:
        grew = False
        for pid, entry in table.items():
            if pid not in members and entry["ppid"] in members:
                members.add(pid)
                grew = True
    return {pid: table[pid] for pid in members}


def memory_kib(pid):
    """PSS, private (USS) and anonymous memory of one process in KiB."""
    found = {}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("Pss", "Private_Clean", "Private_Dirty", "Anonymous"):
                    found[key] = int(rest.split()[0])
    except (OSError, ValueError):
        return None
    if "Pss" not in found:
        return None
    return {"pss": found["Pss"],
            "uss": found.get("Private_Clean", 0) + found.get("Private_Dirty", 0),
            "anon": found.get("Anonymous", 0)}


def tree_memory(root):
    """Totals in MiB for the whole tree, and the PSS of each kind of process.
    PSS shares library pages with every process on the machine that maps
    them, so it moves with whatever else runs; USS and anonymous memory are
    the tree's own and steadier."""
    totals = {"pss": 0, "uss": 0, "anon": 0}
    parts = {}
    for pid, entry in tree(root).items():
        kib = memory_kib(pid)
        if not kib:
            continue
        for key in totals:
            totals[key] += kib[key]
        parts[entry["comm"]] = round(parts.get(entry["comm"], 0) + kib["pss"] / 1024.0, 1)
    return {key: value / 1024.0 for key, value in totals.items()}, parts


def tree_pss(root):
    totals, _ = tree_memory(root)
    return totals["pss"]


def wakeups(pid):
    """Context switches of a process's main thread so far: each time it
    went to sleep or was put off the CPU, i.e. about each time it woke."""
    found = 0
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    found += int(line.split(":")[1])
    except (OSError, ValueError):
        return None
    return found


def process_cpu(pid, ticks):
    """CPU time of a process in seconds: its threads' run time from their
    schedstat (nanoseconds), so that a quiet window of a few seconds is not
    counted in whole 10 ms ticks, plus what its reaped children used (ticks).
    Where schedstat cannot be read, the ticks of /proc/PID/stat."""
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
        total = 0
        for task in tasks:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return ticks
    try:
        with open("/proc/%d/stat" % pid) as f:
            data = f.read()
        fields = data[data.rfind(")") + 2:].split()
        children = (int(fields[13]) + int(fields[14])) / CLOCK_TICKS
    except (OSError, ValueError, IndexError):
        children = 0.0
    return total / 1e9 + children


def tree_cpu_parts(root):
    """CPU time so far of every process of the tree, by pid: (name, seconds)."""
    return {pid: (entry["comm"], process_cpu(pid, entry["cpu"]))
            for pid, entry in tree(root).items()}


def tree_cpu(root):
    return sum(cpu for _, cpu in tree_cpu_parts(root).values())


def cpu_by_name(before, after, seconds):
    """% of one core per kind of process between two tree_cpu_parts; a
    process that appeared meanwhile counts from zero."""
    out = {}
    for pid, (name, cpu) in after.items():
        used = cpu - before.get(pid, (name, 0.0))[1]
        out[name] = round(out.get(name, 0.0) + 100.0 * max(used, 0.0) / seconds, 3)
    return out


# ---- Windows

def xdotool(*args, check=False):
    proc = subprocess.run(["xdotool"] + list(args), capture_output=True, text=True)
    if check and proc.returncode != 0:
        raise RuntimeError("xdotool %s: %s" % (" ".join(args), proc.stderr.strip()))
    return proc.stdout.split()


# The headless sway of a Wayland run.
SWAY = None


def visible_windows(pid):
    if DISPLAY_KIND == "wayland":
        # Mapped and not in the scratchpad, sway's stand-in for minimised.
        try:
            views = SWAY.views()
        except (OSError, ValueError):
            return []
        return [v["id"] for v in views if v["pid"] == pid and v["workspace"] != "__i3_scratch"]
    return xdotool("search", "--onlyvisible", "--pid", str(pid))


def wait_until(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def start_sway(scratch):
    """Starts a headless sway and points this process's environment (which
    the clients inherit) at it; answers the sway process. sway refuses to run
    as root: bench/run.sh --wayland runs the benchmark as an unprivileged
    user, so sway and every client run as that user."""
    global SWAY
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if not runtime or not os.path.isdir(runtime):
        raise SystemExit("bench: the Wayland run needs XDG_RUNTIME_DIR (bench/run.sh --wayland)")
    log = open(os.path.join(scratch, "sway.log"), "ab")

    def popen(args, env):
        return subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                start_new_session=True)
    try:
        proc, SWAY = sway_harness.launch(popen, scratch, os.environ, runtime, (1920, 1080))
    except RuntimeError as e:
        raise SystemExit("bench: %s" % e)
    finally:
        log.close()
    os.environ.pop("DISPLAY", None)
    os.environ.update(WAYLAND_DISPLAY=SWAY.wayland_display, SWAYSOCK=SWAY.ipc_socket,
                      GDK_BACKEND="wayland")
    return proc


# ---- The clients

class Variant:
    def __init__(self, name, kind, binary=None, env=None):
        self.name = name
        self.kind = kind
        self.binary = binary
        self.env = env or {}

    def command(self, url, profile):
        if self.kind == "brisquel":
            return [self.binary]
        if self.kind == "floor":
            return [self.binary, url]
        return [self.binary or "/usr/bin/chromium", "--app=" + url,
                "--user-data-dir=" + os.path.join(profile, "chromium")] + CHROMIUM_FLAGS

    def environment(self, profile):
        env = dict(os.environ)
        env.update(HOME=os.path.join(profile, "home"),
                   XDG_CONFIG_HOME=os.path.join(profile, "config"),
                   XDG_DATA_HOME=os.path.join(profile, "data"),
                   XDG_CACHE_HOME=os.path.join(profile, "cache"))
        env.update(self.env)
        return env

    def describe(self, url):
        return {"kind": self.kind, "command": self.command(url, "<profile>"), "env": self.env}

    def hide(self, pid):
        """Puts the window away as a person would: brisquel and the floor
        are closed (Alt+F4 through the window manager), which hides them;
        Chromium has no tray, so it is minimised."""
        windows = wait_until(lambda: visible_windows(pid), 10)
        if not windows:
            raise RuntimeError("%s shows no window" % self.name)
        for window in windows:
            if DISPLAY_KIND == "wayland":
                try:
                    SWAY.command("[con_id=%d] kill" % window)
                except (RuntimeError, OSError):
                    pass  # gone already; the wait below tells
            elif self.kind == "chromium":
                xdotool("windowminimize", "--sync", window)
            else:
                xdotool("windowactivate", "--sync", window)
                xdotool("key", "--clearmodifiers", "alt+F4")
        if self.kind == "chromium":
            return True
        return wait_until(lambda: not visible_windows(pid), 10)


class Runner:
    def __init__(self, args, service):
        self.args = args
        self.service = service
        # The start-up timeline's listeners, once the desktop runs.
        self.windows = None
        self.bus_name = None
        self.url = args.url
        self.scratch = tempfile.mkdtemp(prefix="brisquel-bench-")
        self.logs = os.path.join(self.scratch, "logs")
        os.makedirs(self.logs)
        self.counter = 0

    def new_profile(self):
        self.counter += 1
        path = os.path.join(self.scratch, "profile-%d" % self.counter)
        for sub in ("home", "config", "data", "cache"):
            os.makedirs(os.path.join(path, sub))
        return path

    def launch(self, variant, profile):
        """Starts the client and waits for the page's load report; answers
        the process, the start-up figures and what the timeline of this
        start needs (see timeline())."""
        log_path = os.path.join(self.logs, "%s-%d.log" % (variant.name, self.counter))
        out = open(log_path, "ab")
        mark = self.service.mark()
        helpers = timeline.Helpers(variant.kind)
        started = time.time()
        exec_time = time.monotonic()
        proc = subprocess.Popen(variant.command(self.url, profile),
                                env=variant.environment(profile), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=out, start_new_session=True)
        helpers.start(proc.pid)
        out.close()
        loaded = self.service.wait_report("load", mark, self.args.load_timeout)
        found = helpers.stop()
        if loaded is None:
            self.stop(proc)
            raise RuntimeError("%s: the page never reported its load (log: %s)" %
                               (variant.name, log_path))
        start = {"kind": variant.kind, "exec": exec_time, "mark": mark, "loaded": loaded,
                 "helpers": found, "members": helpers.members,
                 "poll": "%d polls, %.1f ms of CPU" % (helpers.polls, helpers.cpu_ms)}
        return proc, {
            "startup_ms": (loaded["received"] - started) * 1000.0,
            "startup_page_ms": loaded["date"] - started * 1000.0,
            "elements": loaded.get("elements"),
        }, start

    def timeline(self, start, which):
        """The start's steps in ms after exec, as figures of the cold or warm
        start (`which`). Called once the figures that count from the load
        are taken: it waits for the page's late report and asks the display
        server which process a window is of."""
        page_report = self.service.wait_report("timeline", start["mark"], 10)
        window = None
        if self.windows:
            window = self.windows.first(start["exec"], start["members"], 5)
        bus_name = None
        if self.bus_name and start["kind"] == "brisquel":
            bus_name = self.bus_name.first(start["exec"], 0)
        steps = timeline.steps(start["kind"], start["exec"], start["helpers"],
                               self.service.first_page_request(start["exec"]), start["loaded"],
                               page_report, window, bus_name)
        log("  timeline: " + ", ".join("%s %.0f" % (key, steps[key])
                                      for key, _ in timeline.STEPS if key in steps) +
            " (helpers: %s)" % start["poll"])
        return {timeline.figure(which, key): value for key, value in steps.items()}

    def stop(self, proc):
        members = tree(proc.pid)
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

        def leftovers():
            now = process_table()
            return [p for p, e in members.items()
                    if p in now and now[p]["comm"] == e["comm"] and now[p]["state"] != "Z"]
        wait_until(lambda: not leftovers(), 5)
        for pid in leftovers():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        # A single-instance client keeps its bus name until it is gone.
        wait_until(lambda: not leftovers(), 5)

    def full_run(self, variant, page, idle_seconds, profile, flood, aged):
        """Cold start, memory after load, bridge, hide, idle, memory hidden;
        on the light page the bridge again after many more calls, and for
        brisquel the notification flood."""
        self.service.mode = page
        proc, figures, start = self.launch(variant, profile)
        figures["startup_cold_ms"] = figures.pop("startup_ms")
        figures["startup_cold_page_ms"] = figures.pop("startup_page_ms")
        try:
            time.sleep(self.args.settle)
            memory, figures["pss_load_parts"] = tree_memory(proc.pid)
            figures["pss_load_mib"] = memory["pss"]
            figures["uss_load_mib"] = memory["uss"]
            figures["anon_load_mib"] = memory["anon"]
            members = tree(proc.pid)
            figures["mappings_load"] = mappings.sample(proc.pid, members)
            figures["processes"] = sorted(e["comm"] for e in members.values())
            figures.update(self.timeline(start, "cold"))

            bridge = self.bridge(variant, proc)
            if bridge:
                figures["bridge_p50_ms"] = bridge["p50"]
                figures["bridge_p99_ms"] = bridge["p99"]
                figures["bridge_mean_ms"] = bridge["mean"]
                figures["bridge_own_cpu_us"] = bridge["own_cpu_us"]
                figures["clock_resolution_ms"] = bridge["resolution"]
                if aged:
                    figures.update(self.aged_bridge(variant, proc, memory))

            if not variant.hide(proc.pid):
                raise RuntimeError("%s: the window did not go away" % variant.name)
            time.sleep(self.args.settle)
            # A real application goes on loading after its first view (its
            # service worker fills its offline cache): the hidden window
            # starts once its requests have stopped.
            if not self.service.wait_quiet(5.0, 60.0):
                log("  %s: still loading after 60 s hidden" % variant.name)
            woke_before = wakeups(proc.pid)
            parts_before, clock_before = tree_cpu_parts(proc.pid), time.monotonic()
            time.sleep(idle_seconds)
            parts_after, clock_after = tree_cpu_parts(proc.pid), time.monotonic()
            woke_after = wakeups(proc.pid)
            figures["idle_cpu_parts"] = cpu_by_name(parts_before, parts_after,
                                                    clock_after - clock_before)
            figures["idle_cpu_percent"] = sum(figures["idle_cpu_parts"].values())
            if None not in (woke_before, woke_after) and clock_after > clock_before:
                figures["idle_ui_wakeups_per_min"] = (
                    60.0 * (woke_after - woke_before) / (clock_after - clock_before))
            memory, figures["pss_hidden_parts"] = tree_memory(proc.pid)
            figures["pss_hidden_mib"] = memory["pss"]
            figures["uss_hidden_mib"] = memory["uss"]
            figures["anon_hidden_mib"] = memory["anon"]
            figures["mappings_hidden"] = mappings.sample(proc.pid, tree(proc.pid))
            if flood:
                figures.update(self.flood(proc))
        finally:
            self.stop(proc)
        return figures

    def bridge(self, variant, proc):
        """The page's timed round-trips, and the CPU time the client's own
        process (the UI process) spent per call meanwhile."""
        mark = self.service.mark()
        own_before = process_table().get(proc.pid, {}).get("cpu", 0.0)
        self.service.ask("bridge", n=self.args.bridge_calls, warmup=BRIDGE_WARMUP)
        answer = self.service.wait_report("bridge", mark, 300)
        own_after = process_table().get(proc.pid, {}).get("cpu", 0.0)
        if answer is None:
            raise RuntimeError("%s: the bridge round-trips never finished" % variant.name)
        if not answer.get("available"):
            return None
        samples = sorted(answer["samples"])
        # The unrecorded calls before the timed ones count in the CPU time.
        calls = self.args.bridge_calls + BRIDGE_WARMUP
        return {"p50": percentile(samples, 50), "p99": percentile(samples, 99),
                "mean": statistics.fmean(samples), "resolution": answer.get("resolution"),
                "own_cpu_us": (own_after - own_before) * 1e6 / calls}

    def aged_bridge(self, variant, proc, loaded):
        """Ages the client by `aged_calls` more calls (each one also a
        publication of the unread count for brisquel), then times the
        round-trips again: what a call costs after a long day."""
        mark = self.service.mark()
        self.service.ask("churn", n=self.args.aged_calls)
        answer = self.service.wait_report("churn", mark, 1800)
        if answer is None or not answer.get("available"):
            raise RuntimeError("%s: the %d calls of ageing never finished" %
                               (variant.name, self.args.aged_calls))
        aged = self.bridge(variant, proc)
        memory, _ = tree_memory(proc.pid)
        return {"aged_bridge_p50_ms": aged["p50"], "aged_bridge_p99_ms": aged["p99"],
                "aged_bridge_own_cpu_us": aged["own_cpu_us"],
                "aged_churn_call_ms": answer["took_ms"] / answer["calls"],
                "aged_anon_growth_mib": memory["anon"] - loaded["anon"]}

    def flood(self, proc):
        """Two floods, each followed by a rest: the second shows whether
        draining costs more, and memory climbs, once the client has
        been through one."""
        before = tree_pss(proc.pid)
        first = self.one_flood(proc)
        second = self.one_flood(proc)
        figures = {"flood_pss_before_mib": before}
        figures.update({"flood_" + k: v for k, v in first.items()})
        figures.update({"flood2_" + k: v for k, v in second.items()})
        return figures

    def one_flood(self, proc):
        n = self.args.flood_calls
        bus_call("Reset")
        mark = self.service.mark()
        started = time.monotonic()
        self.service.ask("flood", n=n)
        answer = self.service.wait_report("flood", mark, 600)
        if answer is None or not answer.get("available"):
            raise RuntimeError("brisquel: the notification flood never finished")
        delivered = wait_until(lambda: bus_call("Count") >= n, 600, 0.02)
        drained = time.monotonic()
        after = tree_pss(proc.pid)
        time.sleep(self.args.flood_rest)
        memory, parts = tree_memory(proc.pid)
        return {
            "drain_ms": (drained - started) * 1000.0,
            "page_resolved_ms": answer["resolved_ms"],
            "failed_calls": answer["failed"],
            "delivered": bus_call("Count") if not delivered else n,
            "pss_after_mib": after,
            "pss_rest_mib": memory["pss"],
            "pss_rest_parts": parts,
            "anon_rest_mib": memory["anon"],
        }

    def warm_run(self, variant, page, profile):
        self.service.mode = page
        proc, figures, start = self.launch(variant, profile)
        try:
            figures.update(self.timeline(start, "warm"))
        finally:
            self.stop(proc)
        return figures


def show_again(variant, pid):
    """Brings a hidden window back as a person would: brisquel through its
    tray icon (the item's Activate, as a click), the floor by its SIGUSR1,
    Chromium by raising its minimised window."""
    if variant.kind == "brisquel":
        items = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
             "--object-path", "/StatusNotifierWatcher", "--method",
             "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
             "RegisteredStatusNotifierItems"], capture_output=True, text=True, timeout=30).stdout
        names = [w.strip("'\"[]<>(),") for w in items.split()]
        names = [n for n in names if n]
        for name in reversed(names):  # the latest registration is this client's
            dest, _, path = name.partition("/")
            started = time.time()
            done = subprocess.run(
                ["gdbus", "call", "--session", "--dest", dest, "--object-path",
                 "/" + path if path else "/StatusNotifierItem", "--method",
                 "org.kde.StatusNotifierItem.Activate", "0", "0"],
                capture_output=True, text=True, timeout=30)
            if done.returncode == 0:
                return started
        raise RuntimeError("brisquel: no tray item to click")
    started = time.time()
    if variant.kind == "floor":
        os.kill(pid, signal.SIGUSR1)
    else:
        for window in xdotool("search", "--pid", str(pid)):
            xdotool("windowactivate", window)
    return started


def hidden_hour(args, variants, runner, services):
    """Every client on the heavy page at once, each against its own test
    service; the page is given a token, the windows are put away for
    `args.hidden_seconds`, then the memory of each tree is taken and each
    window is brought back: was the page kept (no second load, the token
    still there), and how soon was it drawn."""
    procs = {}
    results = {}
    try:
        for v in variants:
            service = services[v.name]
            service.mode = "heavy"
            runner.service = service
            runner.url = service.url
            log("hidden hour: starting %s" % v.name)
            proc, figures, _ = runner.launch(v, runner.new_profile())
            procs[v.name] = proc
            results[v.name] = {"startup_cold_ms": figures["startup_ms"]}
        time.sleep(args.settle)
        for v in variants:
            service = services[v.name]
            memory, parts = tree_memory(procs[v.name].pid)
            results[v.name].update(pss_load_mib=memory["pss"], uss_load_mib=memory["uss"],
                                   anon_load_mib=memory["anon"], pss_load_parts=parts)
            mark = service.mark()
            token = "%s-%d" % (v.name, os.getpid())
            service.ask("token", token=token)
            if service.wait_report("token", mark, 60) is None:
                raise RuntimeError("%s: the page took no token" % v.name)
            results[v.name]["token"] = token
            if not v.hide(procs[v.name].pid):
                raise RuntimeError("%s: the window did not go away" % v.name)
        time.sleep(args.settle)
        cpu_before = {n: tree_cpu(p.pid) for n, p in procs.items()}
        woke_before = {n: wakeups(p.pid) for n, p in procs.items()}
        clock_before = time.monotonic()
        end = clock_before + args.hidden_seconds
        while time.monotonic() < end:
            time.sleep(min(300, max(0.0, end - time.monotonic())))
            log("hidden hour: %.0f of %.0f s" % (time.monotonic() - clock_before,
                                                   args.hidden_seconds))
        elapsed = time.monotonic() - clock_before
        for v in variants:
            pid = procs[v.name].pid
            r = results[v.name]
            r["idle_cpu_percent"] = 100.0 * (tree_cpu(pid) - cpu_before[v.name]) / elapsed
            woke = wakeups(pid)
            if woke is not None and woke_before[v.name] is not None:
                r["idle_ui_wakeups_per_min"] = 60.0 * (woke - woke_before[v.name]) / elapsed
            memory, parts = tree_memory(pid)
            r.update(pss_hidden_mib=memory["pss"], uss_hidden_mib=memory["uss"],
                     anon_hidden_mib=memory["anon"], pss_hidden_parts=parts)
        for v in variants:
            service = services[v.name]
            r = results[v.name]
            mark = service.mark()
            started = show_again(v, procs[v.name].pid)
            shown = service.wait_report("shown", mark, 30)
            r["shown_ms"] = None if shown is None else (shown["received"] - started) * 1000.0
            mark = service.mark()
            service.ask("state")
            state = service.wait_report("state", mark, 30)
            loads = sum(1 for rep in service.reports if rep.get("kind") == "load")
            r["loads"] = loads
            r["token_kept"] = bool(state and state.get("token") == r["token"])
            r["page_kept"] = loads == 1 and r["token_kept"]
            log("hidden hour: %s shown in %s ms, page %s" % (
                v.name, "%.0f" % r["shown_ms"] if r["shown_ms"] is not None else "never",
                "kept" if r["page_kept"] else "NOT kept"))
    finally:
        for proc in procs.values():
            runner.stop(proc)
    return {"hidden_seconds": args.hidden_seconds, "clients": results}


def bus_call(method):
    out = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
         "--object-path", "/org/freedesktop/Notifications", "--method",
         "app.brisquel.Bench." + method], capture_output=True, text=True, timeout=30)
    text = out.stdout.strip()
    digits = "".join(ch for ch in text.split(",")[0] if ch.isdigit())
    return int(digits) if digits else 0


def percentile(sorted_samples, p):
    if not sorted_samples:
        return None
    k = (len(sorted_samples) - 1) * p / 100.0
    lo, hi = math.floor(k), math.ceil(k)
    return sorted_samples[lo] + (sorted_samples[hi] - sorted_samples[lo]) * (k - lo)


def parse_variant(variant, args):
    """NAME KIND [BINARY] [VAR=VALUE ...], e.g. 'floor-nohw floor BENCH_LEVERS=hw-never'."""
    words = variant.split()
    if len(words) < 2 or words[1] not in ("brisquel", "floor", "chromium"):
        raise SystemExit("bad --variant %r: NAME KIND [BINARY] [VAR=VALUE ...]" % variant)
    name, kind, rest = words[0], words[1], words[2:]
    binary = None
    if rest and "=" not in rest[0]:
        binary = os.path.abspath(rest.pop(0))
    if binary is None:
        binary = {"brisquel": args.brisquel, "floor": args.floor, "chromium": None}[kind]
    env = dict(word.split("=", 1) for word in rest)
    return Variant(name, kind, binary, env)


def machine(args):
    def first(path, key):
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith(key):
                        return line.split(":", 1)[1].strip()
        except OSError:
            pass
        return None

    def run(cmd):
        try:
            return subprocess.run(cmd, capture_output=True, text=True, timeout=30).stdout.strip()
        except (OSError, subprocess.TimeoutExpired):
            return None

    def package(name):
        return run(["dpkg-query", "-W", "-f=${Version}", name]) or None

    mem = first("/proc/meminfo", "MemTotal")
    return {
        "cpu": first("/proc/cpuinfo", "model name"),
        "cores": os.cpu_count(),
        "memory_gib": round(int(mem.split()[0]) / 1048576.0, 1) if mem else None,
        "kernel": os.uname().release,
        "webkitgtk": run(["pkg-config", "--modversion", "webkit2gtk-4.1"]),
        "webkitgtk_package": package("libwebkit2gtk-4.1-0"),
        "gtk": run(["pkg-config", "--modversion", "gtk+-3.0"]),
        "chromium": run(["/usr/bin/chromium", "--version"]),
        "mesa": package("libgl1-mesa-dri"),
        "display": ("headless sway (pixman), no GPU: WebKit's GL runs on the CPU (Mesa "
                    "llvmpipe)" if DISPLAY_KIND == "wayland" else
                    "Xvfb with openbox, no GPU: WebKit's GL and Chromium's compositing "
                    "run on the CPU (Mesa llvmpipe / software compositing)"),
        "brisquel_build": args.build_type,
        "brisquel_commit": run(["git", "-C", os.path.dirname(os.path.abspath(__file__)),
                                "describe", "--always", "--dirty"]),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
    }


def summarise(samples):
    numbers = [s for s in samples if isinstance(s, (int, float)) and not isinstance(s, bool)]
    if not numbers:
        return None
    return {"median": statistics.median(numbers), "min": min(numbers), "max": max(numbers),
            "runs": len(numbers), "samples": numbers}


def summary(key, samples):
    """A figure's medians over the runs; the split by process as of the last
    run; the split by mapping of every run, for the report's medians."""
    if key.startswith("mappings_"):
        return {"runs": len(samples), "samples": samples}
    if key.endswith("_parts") or key == "processes":
        return samples[-1]
    return summarise(samples)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--url", required=True)
    parser.add_argument("--brisquel", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--build-type", default="")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--runs", type=int)
    parser.add_argument("--idle", type=float, help="seconds hidden per run")
    parser.add_argument("--pages",
                        help="light,heavy,app (app: the real application; the default, "
                             "when it is installed)")
    parser.add_argument("--app-root", help="the real application's built files")
    parser.add_argument("--only", help="comma-separated variant names to run")
    parser.add_argument("--variant", action="append", default=[],
                        help="an extra variant: 'NAME KIND [BINARY] [VAR=VALUE ...]'")
    parser.add_argument("--bridge-calls", type=int, help="page calls per run")
    parser.add_argument("--flood-calls", type=int, help="notifications in the flood; 0: none")
    parser.add_argument("--aged-calls", type=int,
                        help="calls that age the client before the second timing; 0: none")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "results"))
    parser.add_argument("--display", choices=("x11", "wayland"), default="x11")
    parser.add_argument("--sandbox-arm", action="store_true",
                        help="add brisquel with the engine's web content sandbox switched off "
                             "and the floor with it on (measurement arms only; on by default "
                             "in a full run)")
    parser.add_argument("--hidden-hour", action="store_true",
                        help="instead of the table: every client hidden at once on the heavy "
                             "page for --hidden-seconds, then memory and whether the page was kept")
    parser.add_argument("--hidden-seconds", type=float, default=3600.0)
    args = parser.parse_args()
    global DISPLAY_KIND
    DISPLAY_KIND = args.display
    args.runs = args.runs or (1 if args.quick else 5)
    args.idle = args.idle if args.idle is not None else (5.0 if args.quick else 60.0)
    args.warmup = 0 if args.quick else 1
    args.settle = 2.0
    args.load_timeout = 120.0
    if args.bridge_calls is None:
        args.bridge_calls = 200 if args.quick else 1000
    if args.flood_calls is None:
        args.flood_calls = 2000 if args.quick else 10000
    if args.aged_calls is None:
        args.aged_calls = 2000 if args.quick else 100000
    args.flood_rest = 5.0 if args.quick else 30.0

    variants = [Variant("brisquel", "brisquel", os.path.abspath(args.brisquel)),
                Variant("floor", "floor", os.path.abspath(args.floor)),
                Variant("chromium", "chromium")]
    if args.sandbox_arm or not args.quick:
        # What the sandbox costs: the same client with the engine's own
        # switch off. Only ever a column of this benchmark; the client itself
        # always runs its web process in the sandbox.
        variants.append(Variant("brisquel-unsandboxed", "brisquel", os.path.abspath(args.brisquel),
                                {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}))
        # And the floor with the sandbox on: a reference that carries the
        # same protection, so a ratio need not charge the client alone for it.
        variants.append(Variant("floor-sandboxed", "floor", os.path.abspath(args.floor),
                                {"BENCH_LEVERS": "sandbox"}))
    variants += [parse_variant(variant, args) for variant in args.variant]
    if args.only:
        wanted = args.only.split(",")
        variants = [v for v in variants if v.name in wanted]
    if args.display == "wayland":
        # Chromium's Wayland mode, sandbox and flags are a study of their
        # own; on Wayland the client is measured against the floor.
        skipped = [v.name for v in variants if v.kind == "chromium"]
        if skipped:
            log("not on Wayland: %s" % ", ".join(skipped))
        variants = [v for v in variants if v.kind != "chromium"]
    if args.pages is None:
        args.pages = "light,heavy,app" if args.app_root else "light,heavy"
        if not args.app_root:
            log("the real application is not installed (bench/realapp/setup.sh): "
                "its page is left out")
    pages = args.pages.split(",")
    if "app" in pages and not args.app_root:
        sys.exit("bench: the app page needs --app-root (bench/realapp/setup.sh)")

    # The test service runs here, so the client must have been built for it.
    address = urllib.parse.urlsplit(args.url)
    if address.scheme != "http" or address.hostname != "127.0.0.1" or not address.port:
        sys.exit("bench: %s is not a local test service's address (http://127.0.0.1:PORT/); "
                 "build the client for one" % args.url)
    port = address.port
    service, server = bench_service.start(port, args.app_root)
    service.url = args.url
    runner = Runner(args, service)
    if args.display == "wayland":
        wm = start_sway(runner.scratch)
    else:
        wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    standin = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "desktop_standin.py")], stdout=subprocess.PIPE, text=True)
    standin.stdout.readline()
    time.sleep(1)
    # The timeline's listeners, for the whole run; without one, its step
    # is missing and the results check says so.
    try:
        runner.windows = (timeline.SwayWindows(SWAY.ipc_socket) if args.display == "wayland"
                          else timeline.X11Windows())
    except (OSError, RuntimeError) as e:
        log("timeline: no window events: %s" % e)
    try:
        runner.bus_name = timeline.BusName(timeline.APPLICATION_ID)
    except RuntimeError as e:
        log("timeline: %s" % e)
    samples = {p: {v.name: {} for v in variants} for p in pages}
    failures = []
    started = time.monotonic()
    if args.hidden_hour:
        # The clients run side by side, and a second brisquel would only
        # hand over to the first.
        extra = [v.name for v in variants if v.kind == "brisquel"][1:]
        if extra:
            log("hidden hour: one brisquel at a time, leaving out %s" % ", ".join(extra))
        variants = [v for v in variants if v.kind != "brisquel" or v.name not in extra]
        # brisquel is built for the one address; the others each get a
        # service of their own beside it, so every page's reports are its own.
        services, servers = {}, [server]
        for i, v in enumerate(variants):
            if v.kind == "brisquel" and not any(s is service for s in services.values()):
                services[v.name] = service
                continue
            other, other_server = bench_service.start(port + 1 + i, args.app_root)
            other.url = "http://127.0.0.1:%d/" % (port + 1 + i)
            services[v.name], _ = other, servers.append(other_server)
        try:
            hour = hidden_hour(args, variants, runner, services)
        except RuntimeError as e:
            hour = {"hidden_seconds": args.hidden_seconds, "clients": {}, "failure": str(e)}
            log("FAILED: %s" % e)
        finally:
            standin.terminate()
            wm.terminate()
            if runner.windows:
                runner.windows.close()
            for srv in servers:
                srv.shutdown()
        hour["machine"] = machine(args)
        write_results(args.out, "hidden-hour", hour, report.hidden_hour_markdown(hour))
        return 1 if hour.get("failure") else 0
    try:
        for round_no in range(args.warmup + args.runs):
            counted = round_no >= args.warmup
            idle = args.idle if counted else min(args.idle, 5.0)
            for page in pages:
                profiles = {}
                for v in variants:
                    log("round %d%s, %s page: %s cold" % (
                        round_no, "" if counted else " (warm-up)", page, v.name))
                    profiles[v.name] = runner.new_profile()
                    flood = v.kind == "brisquel" and page == "light" and args.flood_calls > 0
                    aged = page == "light" and args.aged_calls > 0
                    try:
                        figures = runner.full_run(v, page, idle, profiles[v.name], flood, aged)
                    except RuntimeError as e:
                        failures.append(str(e))
                        log("FAILED: %s" % e)
                        continue
                    log("  " + ", ".join("%s %.1f" % (k, val) for k, val in figures.items()
                                         if isinstance(val, float) and
                                         not k.startswith("timeline_")))
                    if counted:
                        record(samples[page][v.name], figures)
                for v in variants:
                    log("round %d, %s page: %s warm" % (round_no, page, v.name))
                    try:
                        figures = runner.warm_run(v, page, profiles[v.name])
                    except RuntimeError as e:
                        failures.append(str(e))
                        log("FAILED: %s" % e)
                        continue
                    log("  startup %.0f ms" % figures["startup_ms"])
                    if counted:
                        record(samples[page][v.name], dict(
                            {k: val for k, val in figures.items() if k.startswith("timeline_")},
                            startup_warm_ms=figures["startup_ms"],
                            startup_warm_page_ms=figures["startup_page_ms"]))
    finally:
        standin.terminate()
        wm.terminate()
        if runner.windows:
            runner.windows.close()
        server.shutdown()
        if failures:
            log("logs of the failed runs stay in %s" % runner.logs)
        else:
            shutil.rmtree(runner.scratch, ignore_errors=True)

    result = {
        "machine": machine(args),
        "settings": {"runs": args.runs, "warmup_rounds": args.warmup, "idle_seconds": args.idle,
                     "bridge_calls": args.bridge_calls, "flood_calls": args.flood_calls,
                     "aged_calls": args.aged_calls,
                     "flood_rest_seconds": args.flood_rest, "settle_seconds": args.settle,
                     "quick": args.quick, "url": args.url,
                     "wall_minutes": round((time.monotonic() - started) / 60.0, 1)},
        "variants": {v.name: v.describe(args.url) for v in variants},
        "pages": {p: {name: {k: summary(k, s) for k, s in figs.items()}
                      for name, figs in per.items()} for p, per in samples.items()},
        "failures": failures,
    }
    write_results(args.out, "latest", result, report.markdown(result))
    return 1 if failures else 0


def write_results(out, name, data, table):
    """Leaves the figures as name.json and the table as name.md in out, and
    prints the table."""
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, name + ".json"), "w") as f:
        json.dump(data, f, indent=1)
    with open(os.path.join(out, name + ".md"), "w") as f:
        f.write(table)
    print(table)


def record(store, figures):
    for key, value in figures.items():
        store.setdefault(key, []).append(value)


if __name__ == "__main__":
    sys.exit(main())
