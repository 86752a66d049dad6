"""Camera and microphone for the service: the engine's stand-in capture
devices behind a question the user answers once, in a modal dialog over
the window; the answer kept in permissions.json across restarts; frames of
other origins never ask."""

import html
import json
import os

import pytest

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
    path = os.path.join(desktop.config_dir, "permissions.json")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return json.load(f)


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
