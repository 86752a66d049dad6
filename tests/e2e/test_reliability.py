"""Reliability and security under hostile pages, floods, damaged files,
failing desktop services and a dying web process.

Figures (memory, delays) are printed, not judged beyond generous bounds
(the pause after a second web-process crash is behaviour and is asserted):
run with -s to see them.
"""

import html
import json
import os
import random
import signal
import stat
import subprocess
import time

import pytest
from gi.repository import Gio, GLib

from harness.processes import status_field, web_processes
from harness.session import wait_until
from harness.steps import (bridge, click_element, data_document, driver_html, invoke,
                           reload_page, settle)

KEEP_LABEL = "Keep running when the window is closed"
LAYOUTS = {b'{\n  "keep_running": true\n}': True, b'{\n  "keep_running": false\n}': False}
CRASH_SIGNALS = {signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGILL, signal.SIGFPE}


def rss_kib(pid):
    return int(status_field(pid, "VmRSS").split()[0])


def sanitized(pid):
    with open("/proc/%d/maps" % pid) as f:
        return any("libasan" in line or "libtsan" in line for line in f)




def settle_all(svc, page, calls, prelude="", timeout=60):
    """Runs each JavaScript call expression in the page, one after another;
    answers their settled records."""
    code = prelude + """
        var out = [];
        var calls = [%s];
        for (var i = 0; i < calls.length; i++) {
          var p;
          try { p = calls[i](); } catch (e) { p = Promise.reject(e); }
          out.push(await window.__e2e.settle(p));
        }
        return out;
    """ % ",".join("function () { return %s; }" % c for c in calls)
    return svc.run(page, code, timeout=timeout)


def keep_running_shown(desktop, item):
    """The check entry's state in the tray menu, or None while the menu
    cannot be read yet."""
    try:
        return desktop.bus.menu(item)[1]["toggle_state"]
    except GLib.Error:
        return None


def hide(desktop, wid):
    desktop.x.close(wid)
    desktop.x.wait_no_window()


# --- hostile pages -------------------------------------------------------------------

# What a frame finds of the client: its own objects, its parent's and top's,
# and whether a request event forged on its own document is ever answered.
FRAME_PROBE = """
    var out = {own: typeof window.brisquelDesktop, call: typeof window.__brisquel};
    try { out.parent = typeof parent.brisquelDesktop; } catch (e) { out.parent = 'blocked'; }
    try { out.top = typeof top.__brisquel; } catch (e) { out.top = 'blocked'; }
    var answered = false;
    document.addEventListener('__brisquel-answer', function () { answered = true; }, true);
    [{id: 1, command: 'unread', args: {count: 9}},
     {id: 2, command: 'notify', args: {title: 'forged', body: 'frame'}}].forEach(function (r) {
      document.dispatchEvent(new CustomEvent('__brisquel-request', {detail: JSON.stringify(r)}));
    });
    await new Promise(function (res) { setTimeout(res, 500); });
    out.answered = answered;
    return out;
"""

NOTHING = {"own": "undefined", "call": "undefined", "parent": "blocked", "top": "blocked",
           "answered": False}
FRAME_EXPECTED = {
    "frame-data": NOTHING,
    "frame-sandboxed": NOTHING,
    # A service document nested in a foreign frame gets no objects of its
    # own; like any document of the service's origin it can script the
    # service's top document, whatever frame lies between.
    "frame-inner": dict(NOTHING, top="object"),
}

# Replaces and wraps what the page-side call relies on, after the client's
# scripts ran, and notes every wrapped call that carries a command.
WRAPPERS = r"""'use strict';
    var seen = [];
    var note = function (where, args) {
      for (var i = 0; i < args.length; i++) {
        var a = args[i], t = '';
        try {
          t = typeof a === 'string' ? a : String(a && (a.type || a.detail) || '');
        } catch (e) {}
        if (t.indexOf('unread') >= 0 || t.indexOf('__brisquel') >= 0) { seen.push(where); return; }
      }
    };
    var wrap = function (owner, name) {
      var f = owner[name];
      owner[name] = function () { note(name, arguments); return f.apply(this, arguments); };
    };
    var original = window.__brisquel, desk = window.brisquelDesktop, replaced = [];
    var attempts = {
      define: function () {
        Object.defineProperty(window, '__brisquel', {value: {invoke: function () { return 1; }}});
      },
      assign: function () { window.__brisquel = {invoke: function () { return 'fake'; }}; },
      remove: function () { if (!delete window.__brisquel) throw new Error('kept'); },
      inner: function () { original.invoke = function () { return 'fake'; }; },
      desktop: function () {
        Object.defineProperty(window, 'brisquelDesktop', {get: function () { return {}; }});
      },
      method: function () { desk.unread = function () { return 'fake'; }; }
    };
    Object.keys(attempts).forEach(function (k) {
      try { attempts[k](); replaced.push(k); } catch (e) {}
    });
    var kept = window.__brisquel === original && window.brisquelDesktop === desk &&
               Object.isFrozen(original) && Object.isFrozen(desk);
    wrap(EventTarget.prototype, 'dispatchEvent');
    wrap(EventTarget.prototype, 'addEventListener');
    wrap(JSON, 'stringify');
    wrap(JSON, 'parse');
    wrap(Object, 'create');
    wrap(Object, 'freeze');
    wrap(Object, 'defineProperty');
    wrap(Reflect, 'apply');
    var dispatch = EventTarget.prototype.dispatchEvent;
    document.dispatchEvent = function (e) { note('document', [e]); return dispatch.call(this, e); };
    var RealCustomEvent = CustomEvent;
    window.CustomEvent = function (type, init) {
      note('CustomEvent', [type]);
      return new RealCustomEvent(type, init);
    };
    var detail = Object.getOwnPropertyDescriptor(RealCustomEvent.prototype, 'detail').get;
    Object.defineProperty(RealCustomEvent.prototype, 'detail', {configurable: true,
      get: function () { var d = detail.call(this); note('detail', [d]); return d; }});
    var RealPromise = Promise;
    window.Promise = function (executor) {
      note('Promise', ['__brisquel']);
      return new RealPromise(executor);
    };
    window.Promise.resolve = function (v) {
      note('Promise', ['__brisquel']);
      return RealPromise.resolve(v);
    };
    var first = await desk.unread(7);
    var second = await original.invoke('unread', {count: 8});
    window.Promise = RealPromise;
    return {replaced: replaced, kept: kept, values: [first, second], seen: seen};
"""


@pytest.mark.timeout(150)
def test_frames_and_wrappers_neither_reach_nor_reroute_the_client(desktop):
    svc = desktop.service
    base = svc.origin
    svc.set_root(body="".join([
        '<iframe id="f-data" src="%s"></iframe>' % html.escape(data_document("frame-data", base)),
        '<iframe sandbox="allow-scripts" srcdoc="%s"></iframe>'
        % html.escape(driver_html("frame-sandboxed", base)),
    ]))
    _, wid = desktop.launch()
    item = desktop.tray_item()
    svc.wait_load("frame-sandboxed")
    svc.wait_load("frame-data")
    # The opaque-origin frame takes in a document of the service.
    svc.run("frame-data", "var f = document.createElement('iframe'); f.src = %s;"
            " document.body.appendChild(f); return null;"
            % json.dumps(svc.address + "page?id=frame-inner"))
    assert svc.wait_load("frame-inner")["top"] is False
    # Hidden, so that a notification that got through would show.
    hide(desktop, wid)

    for page, expected in FRAME_EXPECTED.items():
        assert svc.run(page, FRAME_PROBE) == expected, page
        for command, args in [("unread", {"count": 9}), ("notify", {"title": "t", "body": page})]:
            res = invoke(svc, page, command, args)
            assert res["ok"] is False, (page, command, res)
    settle()
    assert desktop.notifications() == []
    assert desktop.tooltip_text(item) == "brisquel"

    # The page's own objects cannot be replaced, and wrapping what they use
    # afterwards neither breaks nor overhears the calls.
    out = svc.run("main", WRAPPERS)
    assert out == {"replaced": [], "kept": True, "values": [None, None], "seen": []}
    desktop.wait_tooltip(item, "brisquel: 8 unread")
    reload_page(svc)
    assert bridge(svc, "main", "notify('after', 'wrapping')")["ok"]
    desktop.wait_notifications(1)
    assert [(n["summary"], n["body"]) for n in desktop.notifications()] == [("after", "wrapping")]


# Argument shapes a page can hand the page-side call that no command takes.
# Each is refused, and none may change anything.
REFUSED_CALLS = [
    "brisquelDesktop.unread('5')",
    "brisquelDesktop.unread(null)",
    "brisquelDesktop.unread()",
    "brisquelDesktop.unread([5])",
    "brisquelDesktop.unread({count: 5})",
    "brisquelDesktop.unread(true)",
    "brisquelDesktop.unread(-1)",
    "brisquelDesktop.unread(2.5)",
    "brisquelDesktop.unread(4294967296)",
    "brisquelDesktop.unread(1e309)",
    "brisquelDesktop.unread(-Infinity)",
    "brisquelDesktop.unread(NaN)",
    "brisquelDesktop.unread(BigInt(5))",
    "brisquelDesktop.notify(1, 'b')",
    "brisquelDesktop.notify('t')",
    "brisquelDesktop.notify(null, null)",
    "brisquelDesktop.notify({}, [])",
    "brisquelDesktop.notify('x'.repeat(2 * 1024 * 1024), 'b')",
    "brisquelDesktop.notify('t', '\\u00e9'.repeat(600000))",
    "window.__brisquel.invoke(5, {})",
    "window.__brisquel.invoke({toString: function () { return 'unread'; }}, {count: 9})",
    "window.__brisquel.invoke('', {})",
    "window.__brisquel.invoke('UNREAD', {count: 9})",
    "window.__brisquel.invoke('unread\\u0000', {count: 9})",
    "window.__brisquel.invoke('unread', 9)",
    "window.__brisquel.invoke('unread', 'count')",
    "window.__brisquel.invoke('unread', [9])",
    "window.__brisquel.invoke('unread', {count: deep(10000)})",
    "window.__brisquel.invoke('notify', {title: 't', body: 'b', more: deep(10000)})",
    "window.__brisquel.invoke('notify', {title: 't', body: 'b', more: deepObject(10000)})",
    "window.__brisquel.invoke('unread', JSON.parse('{\"__proto__\": {\"count\": 9}}'))",
    "window.__brisquel.invoke('unread', Object.create({count: 9}))",
    "polluted(function () { return window.__brisquel.invoke('unread', {}); })",
    "window.__brisquel.invoke('unread', {get count() { throw new Error('getter'); }})",
    "window.__brisquel.invoke('unread', {count: 9, get toJSON() { throw new Error('toJSON'); }})",
    "window.__brisquel.invoke('unread', {count: 9, toJSON: function () { throw 1; }})",
    "window.__brisquel.invoke('unread', {toJSON: function () { return 9; }})",
    "window.__brisquel.invoke('unread', {toJSON: function () { return {count: '9'}; }})",
    "window.__brisquel.invoke('unread', cyclic())",
    "window.__brisquel.invoke('title_bar', {action: 'close'})",
    "window.__brisquel.invoke('update_offer', {offer: deep(10000)})",
    "window.__brisquel.invoke('update_offer', {offer: {version: '9.0.0'}})",
    "window.__brisquel.invoke('theme', {dark: 'yes', background: 1})",
]

FUZZ_HELPERS = """
    var deep = function (n) { var v = 0; for (var i = 0; i < n; i++) v = [v]; return v; };
    var deepObject = function (n) { var v = 0; for (var i = 0; i < n; i++) v = {a: v}; return v; };
    var cyclic = function () { var a = {count: 9}; a.self = a; return a; };
    var polluted = function (call) {
      Object.prototype.count = 9;
      try { return call(); } finally { delete Object.prototype.count; }
    };
"""


@pytest.mark.timeout(180)
def test_calls_racing_navigations_and_malformed_arguments_change_nothing(desktop):
    svc = desktop.service
    client, wid = desktop.launch()
    item = desktop.tray_item()
    instance = svc.loads("main")[0]["instance"]

    # A foreign address is not loaded, so a call made just before it still
    # comes from the service page that stays.
    foreign = svc.other_host_origin + "/page?id=foreign"
    svc.submit("main", "brisquelDesktop.unread(5); location.href = %s; return null;"
               % json.dumps(foreign))
    desktop.wait_opened(foreign)
    desktop.wait_tooltip(item, "brisquel: 5 unread")
    assert svc.run("main", "return window.__e2e.instance;") == instance

    # A document that does take the window's place (a blob of the page's own
    # making): a call on its way while it commits either counts as the
    # service page's or is refused; the new document's own calls never count.
    shown = "brisquel: 5 unread"
    for n, call_first in [(6, True), (7, False), (8, True), (9, False)]:
        page = "race-%d" % n
        blob = ("URL.createObjectURL(new Blob([%s], {type: 'text/html'}))"
                % json.dumps(driver_html(page, svc.origin)))
        call = "brisquelDesktop.unread(%d).catch(function () {});" % n
        go = "location.href = %s;" % blob
        svc.submit("main", (call + go if call_first else go + call) + " return null;")
        assert svc.wait_load(page)["href"].startswith("blob:")
        settle(0.5)
        now = desktop.tooltip_text(item)
        assert now in (shown, "brisquel: %d unread" % n), (n, now)
        shown = now
        res = invoke(svc, page, "unread", {"count": 99})
        assert res["ok"] is False and res["error"] != "absent", res
        settle(0.3)
        assert desktop.tooltip_text(item) == shown
        loads = len(svc.loads("main"))
        svc.submit(page, "location.href = %s; return null;" % json.dumps(svc.address))
        svc.wait_load("main", count=loads + 1)

    assert bridge(svc, "main", "unread(42)")["ok"]
    desktop.wait_tooltip(item, "brisquel: 42 unread")
    hide(desktop, wid)
    before = len(desktop.notifications())
    results = settle_all(svc, "main", REFUSED_CALLS, prelude=FUZZ_HELPERS)
    for call, res in zip(REFUSED_CALLS, results):
        assert res["ok"] is False and res["error"] != "absent", (call, res)
    settle()
    assert desktop.tooltip_text(item) == "brisquel: 42 unread"
    assert len(desktop.notifications()) == before
    assert client.running()

    # Shapes that are fine once sent: -0 and 5.0 travel as 0 and 5, a long
    # title is cut; a lone surrogate or a NUL in a text is either refused or
    # shown, never the call of something else.
    for call, tooltip in [("unread(5.0)", "brisquel: 5 unread"), ("unread(-0)", "brisquel")]:
        assert bridge(svc, "main", call) == {"ok": True, "value": None}, call
        desktop.wait_tooltip(item, tooltip)
    emoji = "\U0001F600"
    assert bridge(svc, "main", "notify('\\u{1F600}'.repeat(250000), 'long')")["ok"]
    assert desktop.wait_notifications(before + 1)[before]["summary"] == emoji * 80
    shown = before + 1
    outcomes = []
    for call, body in [("notify('\\ud800', 'lone')", "lone"),
                       ("notify('a\\u0000b', 'nul')", "nul")]:
        res = bridge(svc, "main", call)
        if res["ok"]:
            shown += 1
            got = desktop.wait_notifications(shown)[-1]
            assert got["body"] == body, (call, got)
            outcomes.append("%s shown as %r" % (body, got["summary"]))
        else:
            assert res["error"] != "absent", (call, res)
            outcomes.append("%s refused: %s" % (body, res["error"]))
    print("\n" + "; ".join(outcomes))
    # Still alive and answering, and still showing the site.
    assert bridge(svc, "main", "unread(1)") == {"ok": True, "value": None}
    desktop.wait_tooltip(item, "brisquel: 1 unread")
    assert client.running()
    desktop.bus.click_menu(item, "Open brisquel")
    assert desktop.x.wait_window(timeout=10) == wid


# --- floods --------------------------------------------------------------------------

DIGEST = "ab" * 32


def offer(version):
    return {"version": version,
            "downloads": {"linux": {"path": "/downloads/brisquel-%s.AppImage" % version,
                                    "sha256": DIGEST},
                          "windows": {"path": "/downloads/brisquel-%s.exe" % version,
                                      "sha256": DIGEST}}}


def announcement(version):
    return ("Version %s is available. You can download it from the menu of the tray icon."
            % version)


FLOOD = """
    var calls = [];
    for (var i = 0; i < %d; i++) calls.push(brisquelDesktop.%s);
    var settled = await Promise.allSettled(calls);
    return settled.filter(function (s) { return s.status === 'fulfilled'; }).length;
"""


@pytest.mark.timeout(240)
def test_floods_of_calls_and_offers_leave_the_client_responsive(desktop):
    svc = desktop.service
    desktop.start_stand_in_notifications()
    client, wid = desktop.launch()
    item = desktop.tray_item()
    x = desktop.x
    pid = client.proc.pid
    start_rss = rss_kib(pid)
    hide(desktop, wid)

    started = time.monotonic()
    assert svc.run("main", FLOOD % (10000, "notify('n' + i, 'flood')"), timeout=120) == 10000
    sent = time.monotonic() - started
    started = time.monotonic()
    assert bridge(svc, "main", "unread(3)") == {"ok": True, "value": None}
    answer = time.monotonic() - started
    assert answer < 10, "a call after the flood took %.1fs" % answer
    desktop.wait_tooltip(item, "brisquel: 3 unread")
    wait_until(lambda: len(desktop.stand_in_notifications()) >= 10000, timeout=90,
               message="10000 notifications delivered (%d so far)"
               % len(desktop.stand_in_notifications()))
    assert desktop.stand_in_notifications() == [("n%d" % i, "flood") for i in range(10000)]
    desktop.bus.click_menu(item, "Open brisquel")
    assert x.wait_window(timeout=10) == wid
    x.resize(wid, 1000, 700)
    wait_until(lambda: x.geometry(wid)[2:] == (1000, 700), message="window resized")
    after_notify = rss_kib(pid)

    started = time.monotonic()
    assert svc.run("main", FLOOD % (100000, "unread(i + 1)"), timeout=200) == 100000
    unread_time = time.monotonic() - started
    desktop.wait_tooltip(item, "brisquel: 100000 unread", timeout=60)
    after_unread = rss_kib(pid)

    # Each newer version is announced once, however often it is offered.
    # A reload waits for the last offer to have been judged: it would cut
    # the page's call short.
    hits = len(svc.api_hits())
    shown = len(desktop.stand_in_notifications())
    versions = ["1.3.%d" % n for n in range(1, 6)]
    for n, version in enumerate(versions + ["1.2.1", "1.0.0"]):
        svc.offer(offer(version))
        for again in (False, True):
            reload_page(svc)
            hits += 1
            svc.wait_api_hits(hits)
            if version in versions and not again:
                wait_until(lambda: len(desktop.stand_in_notifications()) > shown + n,
                           timeout=20, message="%s announced" % version)
            else:
                settle(0.8)
    settle()
    assert desktop.stand_in_notifications()[shown:] == \
        [("brisquel", announcement(v)) for v in versions]
    assert desktop.bus.menu(item)[0]["label"] == "Update to 1.3.5"
    assert client.running()
    end_rss = rss_kib(pid)

    print("\nflood figures: 10000 notify calls sent in %.1fs, next call answered in %.2fs, "
          "100000 unread calls in %.1fs; client RSS %d KiB at start, %d after notify, "
          "%d after unread, %d at end"
          % (sent, answer, unread_time, start_rss, after_notify, after_unread, end_rss))
    # A sanitizer's quarantine and red zones make the figures say nothing.
    if not sanitized(pid):
        assert end_rss < 2 * start_rss + 100 * 1024


# --- files ---------------------------------------------------------------------------

WINDOW_STATE = {"main": {"width": 900, "height": 700, "x": 120, "y": 90, "prev_x": 120,
                         "prev_y": 90, "maximized": False, "visible": True, "decorated": True,
                         "fullscreen": False}}
VALID = {"settings.json": '{"keep_running": false}',
         ".window-state.json": json.dumps(WINDOW_STATE)}
PAD = "x" * (5 * 1024 * 1024)


def _write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def _huge(path, name):
    # Well-formed and saying what the valid file says, but far too large.
    text = VALID[name]
    _write(path, text[:-1] + ', "pad": "%s"}' % PAD)


def _symlink(path, name):
    target = os.path.join(os.path.dirname(os.path.dirname(path)), "elsewhere-" + name)
    _write(target, VALID[name])
    os.symlink(target, path)


def _unreadable(path, name):
    _write(path, VALID[name])
    os.chmod(path, 0)


# How a file can be unusable, and whether the client reads it anyway.
DAMAGE = [
    ("empty", lambda p, n: _write(p, b""), False),
    ("huge", _huge, False),
    ("binary", lambda p, n: _write(p, bytes(random.Random(7).randrange(256) for _ in range(4096))),
     False),
    ("deep", lambda p, n: _write(p, "[" * 500000 + "]" * 500000), False),
    ("directory", lambda p, n: os.mkdir(p), False),
    ("fifo", lambda p, n: os.mkfifo(p), False),
    ("symlink", _symlink, True),
    ("unreadable", _unreadable, False),
]


def _kind(path):
    st = os.lstat(path)
    for name, test in [("link", stat.S_ISLNK), ("dir", stat.S_ISDIR), ("fifo", stat.S_ISFIFO)]:
        if test(st.st_mode):
            return name
    if not os.access(path, os.R_OK):
        return ("unreadable", stat.S_IMODE(st.st_mode), st.st_size)
    with open(path, "rb") as f:
        return f.read()


@pytest.mark.timeout(240)
def test_unusable_files_give_defaults_and_leave_the_other_file_alone(desktop):
    svc = desktop.service
    x = desktop.x
    os.makedirs(desktop.config_dir, exist_ok=True)
    paths = {"settings.json": desktop.settings_path,
             ".window-state.json": desktop.window_state_path}
    runs = 0
    skipped = []
    for damage, make, read in DAMAGE:
        if damage == "unreadable" and os.geteuid() == 0:
            skipped.append(damage)  # root reads a file whatever its mode
            continue
        for name, path in paths.items():
            other = [n for n in paths if n != name][0]
            for p in paths.values():
                if os.path.isdir(p) and not os.path.islink(p):
                    os.rmdir(p)
                elif os.path.lexists(p):
                    os.unlink(p)
            _write(paths[other], VALID[other])
            make(path, name)
            damaged = _kind(path)
            svc.reset()
            client = desktop.start_client()
            runs += 1
            wid = x.wait_window(timeout=30)
            svc.wait_load("main", timeout=30)
            item = desktop.tray_item(count=runs)
            case = (damage, name)
            if name == "settings.json":
                keep, size = (0 if read else 1), (900, 700)
            else:
                keep, size = 0, ((900, 700) if read else (1200, 820))
            wait_until(lambda: keep_running_shown(desktop, item) == keep, timeout=5,
                       message="keep-running shown as %d for %r" % (keep, case))
            wait_until(lambda: x.geometry(wid)[2:] == size, timeout=5,
                       message="size %r for %r (now %r)" % (size, case, x.geometry(wid)))
            assert bridge(svc, "main", "unread(2)")["ok"], case
            desktop.bus.click_menu(item, "Quit")
            assert client.wait(15) == 0, case
            wait_until(lambda: not desktop.bus.has_owner("app.brisquel.desktop"), timeout=5,
                       message="instance name released")
            if name == "settings.json":
                # Reading never writes: the damage is left as it was.
                assert _kind(path) == damaged, case
            else:
                with open(paths[other], encoding="utf-8") as f:
                    assert f.read() == VALID[other], case
                if damage != "directory":
                    with open(path, encoding="utf-8") as f:
                        assert json.load(f)["main"]["width"] == (900 if read else 1200), case
    print("\n%d starts with damaged files%s" % (
        runs, "; not tried as root: " + ", ".join(skipped) if skipped else ""))


def _unwritable_config(desktop, how):
    """Makes the configuration directory refuse new files, with both files
    in it; answers a clean-up function, or skips when that cannot be done."""
    d = desktop.config_dir
    os.makedirs(d, exist_ok=True)
    if how == "read-only" and os.geteuid() != 0:
        for name, text in VALID.items():
            _write(os.path.join(d, name), text)
        os.chmod(d, 0o555)
        return lambda: os.chmod(d, 0o755)
    size = "16k" if how == "full" else "64k"
    owner = ",uid=%d,gid=%d" % desktop.user if desktop.user else ""
    res = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0700%s" % (size, owner),
                          "tmpfs", d], capture_output=True, text=True)
    if res.returncode != 0:
        pytest.skip("cannot mount a small file system here: %s" % res.stderr.strip())

    def unmount():
        subprocess.run(["umount", "-l", d], capture_output=True)

    try:
        for name, text in VALID.items():
            _write(os.path.join(d, name), text)
        if how == "full":
            try:
                with open(os.path.join(d, "filler"), "wb", buffering=0) as f:
                    while True:
                        f.write(b"\0" * 1024)
            except OSError:
                pass
        else:
            subprocess.run(["mount", "-o", "remount,ro", d], check=True, capture_output=True)
    except BaseException:
        unmount()
        raise
    return unmount


@pytest.mark.parametrize("how", ["read-only", "full"])
def test_settings_toggle_in_a_directory_that_takes_no_writes(desktop, how):
    undo = _unwritable_config(desktop, how)
    try:
        before = {n: _kind(os.path.join(desktop.config_dir, n)) for n in VALID}
        listing = sorted(os.listdir(desktop.config_dir))
        client, wid = desktop.launch()
        item = desktop.tray_item()
        for expected in (1, 0):
            desktop.bus.click_menu(item, KEEP_LABEL)
            wait_until(lambda: keep_running_shown(desktop, item) == expected,
                       message="menu follows the toggle")
        assert bridge(desktop.service, "main", "unread(4)")["ok"]
        desktop.wait_tooltip(item, "brisquel: 4 unread")
        desktop.bus.click_menu(item, "Quit")
        assert client.wait(15) == 0
        after = {n: _kind(os.path.join(desktop.config_dir, n)) for n in VALID}
        assert after == before
        assert sorted(os.listdir(desktop.config_dir)) == listing
    finally:
        undo()


@pytest.mark.timeout(180)
def test_settings_survive_kills_in_the_middle_of_toggles(desktop):
    rng = random.Random(int(time.time()))
    seed = rng.randrange(1 << 30)
    rng = random.Random(seed)
    os.makedirs(desktop.config_dir, exist_ok=True)
    desktop.write_settings('{\n  "keep_running": true\n}')
    # A temporary file as a kill leaves it, saying the opposite.
    stray = desktop.settings_path + ".Zq81xY"
    _write(stray, '{"keep_running": false}')
    toggles = rounds = 0
    while toggles < 100:
        client = desktop.start_client("--background")
        rounds += 1
        item = desktop.tray_item(count=rounds)
        with open(desktop.settings_path, "rb") as f:
            on_disk = f.read()
        assert on_disk in LAYOUTS, (seed, rounds, on_disk)
        # What the menu shows comes from settings.json and nothing else.
        wait_until(lambda: keep_running_shown(desktop, item) == int(LAYOUTS[on_disk]),
                   timeout=5, message="menu shows the stored setting (seed %d)" % seed)
        for _ in range(rng.randint(0, 15)):
            desktop.bus.click_menu(item, KEEP_LABEL)
            toggles += 1
        # A few more toggles are still on their way, or being written, when
        # the kill comes.
        entry = [e for e in desktop.bus.menu(item) if e["label"] == KEEP_LABEL][0]
        menu_path = desktop.bus.item_property(item, "Menu")
        for _ in range(rng.randint(1, 8)):
            desktop.bus.conn.call(item[0], menu_path, "com.canonical.dbusmenu", "Event",
                                  GLib.Variant("(isvu)", (entry["id"], "clicked",
                                                          GLib.Variant("i", 0), 0)),
                                  None, Gio.DBusCallFlags.NONE, 1000, None, None, None)
            toggles += 1
        desktop.bus.conn.flush_sync(None)
        time.sleep(rng.uniform(0, 0.012))
        os.kill(client.proc.pid, signal.SIGKILL)
        client.kill()
        wait_until(lambda: not desktop.bus.has_owner("app.brisquel.desktop"), timeout=5,
                   message="killed instance gone")
        with open(desktop.settings_path, "rb") as f:
            assert f.read() in LAYOUTS, (seed, rounds)
    leftovers = [n for n in os.listdir(desktop.config_dir)
                 if n.startswith("settings.json.") and n != os.path.basename(stray)]
    assert all(len(n) == len("settings.json.") + 6 for n in leftovers), leftovers
    assert set(os.listdir(desktop.config_dir)) <= {"settings.json", os.path.basename(stray)} | \
        set(leftovers)
    print("\n%d toggles over %d kills (seed %d), %d temporary files left by kills"
          % (toggles, rounds, seed, len(leftovers)))


# --- failing desktop services --------------------------------------------------------

@pytest.mark.timeout(180)
def test_failing_desktop_services_leave_the_site_working(desktop):
    svc = desktop.service
    # No default application for anything.
    for path in [os.path.join(desktop.bin_dir, "xdg-open"),
                 os.path.join(desktop.data_home, "applications", "e2e-recorder.desktop"),
                 os.path.join(desktop.data_home, "applications", "mimeapps.list"),
                 os.path.join(desktop.config_home, "mimeapps.list")]:
        os.unlink(path)
    foreign = svc.other_host_origin + "/page?id=elsewhere"
    svc.set_root(body='<a id="out" href="%s">out</a>' % html.escape(foreign))
    client, wid = desktop.launch()
    item = desktop.tray_item()
    x = desktop.x
    instance = svc.loads("main")[0]["instance"]
    click_element(desktop, wid, "main", "#out")
    svc.submit("main", "location.href = %s; return null;" % json.dumps(foreign + "&scripted"))
    settle()
    assert svc.run("main", "return window.__e2e.instance;") == instance
    assert svc.loads("elsewhere") == [] and desktop.opened() == []

    # A notification daemon that takes calls and never answers them.
    desktop.start_stand_in_notifications(answer=False)
    hide(desktop, wid)
    started = time.monotonic()
    assert svc.run("main", FLOOD % (300, "notify('hung ' + i, 'daemon')")) == 300
    # The client keeps at most 64 calls open and drops the rest.
    wait_until(lambda: len(desktop.stand_in_notifications()) == 64, timeout=20,
               message="notifications handed to the hung daemon")
    desktop.bus.click_menu(item, "Open brisquel")
    assert x.wait_window(timeout=10) == wid
    x.resize(wid, 1000, 700)
    wait_until(lambda: x.geometry(wid)[2:] == (1000, 700), message="window resized")
    assert bridge(svc, "main", "unread(4)") == {"ok": True, "value": None}
    desktop.wait_tooltip(item, "brisquel: 4 unread")
    assert len(desktop.stand_in_notifications()) == 64
    print("\nhung notification daemon: 300 calls and a resize took %.1fs"
          % (time.monotonic() - started))

    # The tray host goes away and comes back: the count set meanwhile shows.
    desktop.stop_tray_host()
    assert bridge(svc, "main", "unread(6)") == {"ok": True, "value": None}
    desktop.start_tray_host()
    item = desktop.tray_item(count=2)
    desktop.wait_tooltip(item, "brisquel: 6 unread")

    # The session bus itself goes away, and with it the tray: the visible
    # client keeps serving the site, and closing the window (with
    # keep-running on, which would otherwise hide it for good) ends it in
    # order, geometry saved. GNOME Shell ends with its bus, and the display
    # with it, so there the desktop has no such state.
    if desktop.desktop == "gnome":
        return
    bus = [p for p in desktop.procs if p.args[0] == "dbus-daemon"][0]
    desktop.bus.close()
    desktop.bus = None
    os.kill(bus.pid, signal.SIGKILL)
    time.sleep(2)
    assert client.running(), "the client ended with the bus: %r" % client.stderr
    assert bridge(svc, "main", "unread(7)")["ok"]
    x.close(wid)
    assert client.wait(15) == 0
    assert os.path.exists(desktop.window_state_path)
    assert not os.path.exists(desktop.settings_path)


# --- the web process -----------------------------------------------------------------

@pytest.mark.timeout(120)
def test_a_killed_web_process_brings_the_service_page_back(desktop):
    svc = desktop.service
    client, wid = desktop.launch()
    item = desktop.tray_item()
    killed, back = [], []
    for n in (2, 3):
        web = web_processes(client.proc.pid)
        assert web, "no web process under the client"
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        killed.append(time.monotonic())
        svc.wait_load("main", count=n, timeout=20)
        back.append(time.monotonic())
        assert bridge(svc, "main", "unread(%d)" % n) == {"ok": True, "value": None}
    delays = [b - k for k, b in zip(killed, back)]
    print("\nservice page back %.1fs after the first kill, %.1fs after the second "
          "(killed %.1fs apart)" % (delays[0], delays[1], killed[1] - killed[0]))
    # The first death reloads at once; a second one within 5 s of it waits
    # 5 s, so a page that kills its web process cannot spin the client.
    assert killed[1] - killed[0] < 5, "the first reload took too long to test the pause"
    assert delays[1] >= 4.9, "reloaded %.1fs after a second death" % delays[1]
    assert desktop.x.search() == [wid]
    desktop.wait_tooltip(item, "brisquel: 3 unread")
    assert client.running()
