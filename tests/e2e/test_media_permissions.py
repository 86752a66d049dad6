"""Camera and microphone for the service: the engine's stand-in capture
devices behind a question the user answers once, in a modal dialog over
the window; the answer kept in permissions.json across restarts; frames of
other origins never ask; a page cannot bring the question back in a loop;
and the question open while the client quits, the window closes or the
web process dies leaves no warning and no sanitizer report."""

import html
import os
import re
import signal
import time

import pytest

from harness.processes import web_processes
from harness.session import BACKEND, wait_until
from harness.steps import driver_html, reload_page, settle

MOCK = {"BRISQUEL_MOCK_CAPTURE_DEVICES": "1"}

# The page's side of a call: the tracks it got, or the error's name.
CALL = """
try {
  var s = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
  var got = s.getTracks().map(function (t) { return t.kind + ':' + t.readyState; }).sort();
  s.getTracks().forEach(function (t) { t.stop(); });
  return got;
} catch (e) { return 'error:' + e.name; }
"""
LIVE = ["audio:live", "video:live"]


def title_pattern(title):
    return "^%s$" % title.replace("?", "\\?")


def dialogs(desktop, title):
    return desktop.x.search(name=title_pattern(title))


def answer(desktop, wid, title, keys):
    """Waits for the question over the window wid and presses the answer's
    key on it."""
    dialog = desktop.x.wait_window(name=title_pattern(title), timeout=20)
    if BACKEND == "x11":
        # Over the window; the compositor's IPC does not tell a parent.
        assert desktop.x.prop(dialog, "WM_TRANSIENT_FOR").split()[-1] == hex(wid)
    # The question comes to the front by itself.
    wait_until(lambda: desktop.x.focused(dialog), message="the question focused")
    desktop.x.key(dialog, keys)
    desktop.x.wait_no_window(name=title_pattern(title))
    return dialog


def permissions(desktop):
    return desktop.config_file("permissions.json")


def test_allowed_once_the_call_gets_live_tracks_and_a_restart_asks_no_more(desktop):
    svc = desktop.service
    client, wid = desktop.launch(env=MOCK)
    seq = svc.submit("main", CALL)
    answer(desktop, wid, "Allow access?", "alt+a")
    assert svc.result("main", seq)["value"] == LIVE
    assert permissions(desktop) == {"camera": "allow", "microphone": "allow"}

    client.kill()
    desktop.launch(env=MOCK)
    assert svc.run("main", CALL) == LIVE
    assert dialogs(desktop, "Allow access?") == []


@pytest.mark.lang("de_DE.UTF-8")
def test_denied_the_call_fails_and_deleting_the_answer_asks_again(desktop):
    svc = desktop.service
    client, wid = desktop.launch(env=MOCK)
    seq = svc.submit("main", CALL)
    answer(desktop, wid, "Zugriff erlauben?", "alt+a")
    assert svc.result("main", seq)["value"] == "error:NotAllowedError"
    assert permissions(desktop) == {"camera": "deny", "microphone": "deny"}

    # Remembered across a restart: refused at once, without a question.
    client.kill()
    client, wid = desktop.launch(env=MOCK)
    assert svc.run("main", CALL) == "error:NotAllowedError"
    assert dialogs(desktop, "Zugriff erlauben?") == []

    # Without the file the next page asks again (the engine itself keeps
    # a refusal for the rest of the page's life).
    os.remove(os.path.join(desktop.config_dir, "permissions.json"))
    reload_page(svc)
    seq = svc.submit("main", CALL)
    answer(desktop, wid, "Zugriff erlauben?", "alt+e")
    assert svc.result("main", seq)["value"] == LIVE
    assert permissions(desktop) == {"camera": "allow", "microphone": "allow"}


def test_a_foreign_frame_never_asks(desktop):
    svc = desktop.service
    # The frames of another origin a service page can hold (the others are
    # handed to the browser): sandboxed ones, with and without the page
    # passing the devices on. A data: frame has no devices at all.
    svc.set_root(body="".join(
        '<iframe sandbox="allow-scripts"%s srcdoc="%s"></iframe>'
        % (allow, html.escape(driver_html(page, svc.origin)))
        for page, allow in [("frame-sandboxed", ""),
                            ("frame-delegated", ' allow="camera; microphone"')]))
    desktop.launch(env=MOCK)
    for page in ("frame-sandboxed", "frame-delegated"):
        svc.wait_load(page)
        assert svc.run(page, CALL) == "error:NotAllowedError", page
    settle()
    assert dialogs(desktop, "Allow access?") == []
    assert permissions(desktop) is None
    # The service's own page still asks: the frames were refused for what
    # they are, not because nothing would ask.
    svc.submit("main", CALL)
    desktop.x.wait_window(name=title_pattern("Allow access?"), timeout=20)


# --- limits a page cannot cross -------------------------------------------------------

# Asks again and again, as a page that will not take no would: each call
# starts when the last one failed, every other one from a frame made for it
# (the engine remembers a refusal for one frame only); answers the outcomes
# once `count` calls ended or the time is up.
LOOP = """
var out = [];
var end = Date.now() + %d;
while (out.length < %d && Date.now() < end) {
  var f = null, from = navigator;
  if (out.length %% 2) {
    f = document.createElement('iframe');
    document.body.appendChild(f);
    from = f.contentWindow.navigator;
  }
  try {
    var s = await from.mediaDevices.getUserMedia({video: true, audio: true});
    s.getTracks().forEach(function (t) { t.stop(); });
    out.push('live');
  } catch (e) { out.push(e.name); }
  if (f) f.remove();
}
return out;
"""


def test_a_dismissed_question_does_not_come_back_for_the_page(desktop):
    svc = desktop.service
    client, wid = desktop.launch(env=MOCK)
    first = svc.submit("main", CALL)
    answer(desktop, wid, "Allow access?", "Escape")
    assert svc.result("main", first)["value"] == "error:NotAllowedError"
    # A dismissal is no answer to remember.
    assert permissions(desktop) is None

    # Fifty tries in a row: every one refused, and no question comes up
    # between them (the dialog is searched for while the page asks).
    seq = svc.submit("main", LOOP % (20000, 50))
    seen, outcome = [], None
    deadline = time.monotonic() + 25
    while outcome is None and time.monotonic() < deadline:
        seen += dialogs(desktop, "Allow access?")
        try:
            outcome = svc.result("main", seq, timeout=0.2)
        except TimeoutError:
            pass
    assert seen == []
    assert outcome and outcome["value"] == ["NotAllowedError"] * 50, outcome

    # The next document asks again.
    reload_page(svc)
    seq = svc.submit("main", CALL)
    answer(desktop, wid, "Allow access?", "alt+a")
    assert svc.result("main", seq)["value"] == LIVE
    assert client.running()


def test_many_requests_at_once_share_one_question(desktop):
    svc = desktop.service
    client, wid = desktop.launch(env=MOCK)
    # Forty calls at the same moment, none waiting for another, each from a
    # frame of its own.
    seq = svc.submit("main", """
var calls = [];
for (var i = 0; i < 40; i++) {
  var f = document.createElement('iframe');
  document.body.appendChild(f);
  calls.push(f.contentWindow.navigator.mediaDevices.getUserMedia({video: true, audio: true}).then(
      function (s) { s.getTracks().forEach(function (t) { t.stop(); }); return 'live'; },
      function (e) { return e.name; }));
}
return await Promise.all(calls);
""")
    answer(desktop, wid, "Allow access?", "alt+a")
    # One question answered them all (the engine hands the client one
    # request of a page at a time; the client joins what waits per kind and
    # caps it, in case it ever gets more).
    assert svc.result("main", seq)["value"] == ["live"] * 40
    settle()
    assert dialogs(desktop, "Allow access?") == []


# --- the question open when the client, the window or the page goes ------------------



# What GLib, GTK and the sanitizers print when an object is used after its
# end; none of it may appear.
FAULT_MARKS = ["WARNING", "CRITICAL", "assertion", "ERROR: AddressSanitizer",
               "ERROR: LeakSanitizer", "runtime error:"]


# A GLib message names its process and pid: "(name:pid): Domain-WARNING **".
MESSAGE_SOURCE = re.compile(r"^(?:\*\* )?\((?:[^():]*):(\d+)\)")


def assert_clean(client):
    # The client's own messages only. The engine's sandboxed processes (pids
    # of their own namespace) say on this stand-in desktop that they find no
    # portal and no accessibility bus, or, killed, that a socket closed: the
    # desktop's lack and the test's doing, not the client's fault.
    def own(line):
        source = MESSAGE_SOURCE.match(line)
        return not source or int(source.group(1)) == client.proc.pid
    err = "\n".join(line for line in client.stderr.splitlines() if own(line))
    found = [m for m in FAULT_MARKS if m in err]
    assert not found, "%s on standard error:\n%s" % (found, err[-4000:])


# The question and its window end through each display's own windowing code,
# so these run under the sanitizers on both displays.
END_OF_LIFE = pytest.mark.per_display("the dialog's end differs by display")


def question_open(desktop):
    svc = desktop.service
    client, wid = desktop.launch(env=MOCK, settings='{\n  "keep_running": false\n}')
    item = desktop.tray_item()
    seq = svc.submit("main", CALL)
    dialog = desktop.x.wait_window(name=title_pattern("Allow access?"), timeout=20)
    return client, wid, item, seq, dialog


@END_OF_LIFE
def test_quit_from_the_tray_with_the_question_open(desktop):
    client, _, item, _, _ = question_open(desktop)
    desktop.bus.click_menu(item, "Quit")
    assert client.wait(20) == 0
    assert_clean(client)


@END_OF_LIFE
def test_closing_the_window_with_the_question_open(desktop):
    client, wid, _, _, dialog = question_open(desktop)
    # The modal question holds the window: its close button does nothing
    # while the question is open, and the question stays answerable.
    desktop.x.close(wid)
    settle()
    assert client.running()
    assert desktop.x.search() == [wid]
    assert desktop.x.search(name=title_pattern("Allow access?")) == [dialog]
    # Dismissing the question frees the window; then it closes (keep-running
    # is off), ending the client in order.
    answer(desktop, wid, "Allow access?", "Escape")
    desktop.x.close(wid)
    assert client.wait(20) == 0
    assert_clean(client)


@END_OF_LIFE
def test_the_web_process_dying_with_the_question_open(desktop):
    svc = desktop.service
    client, wid, item, _, _ = question_open(desktop)
    web = web_processes(client.proc.pid)
    assert web, "no web process under the client"
    for pid in web:
        os.kill(pid, signal.SIGKILL)
    # The page that asked is gone, and its question with it; the page
    # comes back and may ask anew.
    svc.wait_load("main", count=2, timeout=30)
    desktop.x.wait_no_window(name=title_pattern("Allow access?"), timeout=10)
    seq = svc.submit("main", CALL)
    answer(desktop, wid, "Allow access?", "alt+a")
    assert svc.result("main", seq)["value"] == LIVE
    desktop.bus.click_menu(item, "Quit")
    assert client.wait(20) == 0
    assert_clean(client)
