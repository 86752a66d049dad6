"""Pictures and files from other applications reach the service's page as
files, as in a browser: a picture copied to the clipboard by another process
and pasted with the keyboard, and a file dragged from another window and
dropped on the page's drop zone or on a file input. Text still pastes as
text, a page not of the service gets no picture from the client, and a file
dropped where the page does not take it never navigates the window."""

import json
import os
import select
import subprocess
import time

import pytest

from harness.session import DESKTOP, wait_until
from harness.steps import driver_html, settle, wait_focused

HARNESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness")

# A contenteditable and a textarea, and a record of every paste event the
# document sees: what its clipboardData held, each file decoded as a picture
# (the files are taken during the event, as a page must).
EDITORS = r"""
document.body.insertAdjacentHTML('beforeend',
  '<div id="editor" contenteditable="true" style="width:300px;height:60px;border:1px solid">x</div>' +
  '<textarea id="area"></textarea>');
window.__pastes = [];
document.addEventListener('paste', (e) => {
  const d = e.clipboardData;
  const files = d ? Array.from(d.files) : [];
  const record = {target: e.target.id, trusted: e.isTrusted, files: [],
                  text: d ? d.getData('text/plain') : null,
                  items: d ? Array.from(d.items).map((i) => i.kind + ':' + i.type) : []};
  window.__pastes.push(record);
  for (const f of files) {
    const seen = {name: f.name, type: f.type, size: f.size, decoded: false};
    record.files.push(seen);
    createImageBitmap(f).then((b) => {
      seen.width = b.width; seen.height = b.height; seen.decoded = true;
    }, (err) => { seen.error = String(err); seen.decoded = true; });
  }
}, true);
return null;
"""

# Only the records whose pictures are decoded: a record taken earlier would
# never show the decoding that ends after it.
TAKE_PASTES = """
const all = window.__pastes;
const done = all.filter((r) => r.files.every((f) => f.decoded));
window.__pastes = all.filter((r) => !done.includes(r));
return done;
"""
# Every record, decoded or not: for the checks that no file came at all.
TAKE_ALL_PASTES = "const p = window.__pastes; window.__pastes = []; return p;"


def start_helper(desktop, script, *args):
    """Another application of the desktop's user, on its display."""
    return desktop._popen(["/usr/bin/python3", os.path.join(HARNESS, script)] + list(args),
                          env=desktop.x.env, stdout=subprocess.PIPE)


def wait_said(proc, word):
    line = proc.stdout.readline().decode().strip()
    assert line == word, "the helper said %r, not %r" % (line, word)


def own_clipboard(desktop, wid, *what):
    """Another application owns the clipboard with `what` (see
    clipboard_owner.py), as after a copy there; the focus then goes back to
    the client."""
    proc = start_helper(desktop, "clipboard_owner.py", *what)
    owner = desktop.x.wait_window("^clipboard owner$", timeout=10)
    # A loaded shell may let an activation of a window just mapped pass;
    # the owner takes the selection only with the focus, so ask again.
    deadline = time.monotonic() + 30
    while True:
        desktop.x.activate(owner)
        if select.select([proc.stdout], [], [], 2)[0]:
            break
        assert time.monotonic() < deadline, "the clipboard owner never had the focus"
    wait_said(proc, "owned")
    desktop.x.activate(wid)
    wait_focused(desktop, wid)
    return proc


def focus(svc, page, element):
    svc.run(page, "document.getElementById(%s).focus(); return null;" % json.dumps(element))
    wait_until(lambda: svc.run(page, "return document.hasFocus() && document.activeElement.id;")
               == element, message="%s has the focus" % element)


def pastes_until(svc, page, done, timeout=10):
    """The paste records of `page` once `done(records)` holds."""
    seen = []
    deadline = time.monotonic() + timeout
    while True:
        seen.extend(svc.run(page, TAKE_PASTES))
        if done(seen):
            return seen
        assert time.monotonic() < deadline, "paste records: %s" % json.dumps(seen)
        time.sleep(0.1)


def with_files(records):
    return [r for r in records if r["files"]]


def decoded(records):
    files = [f for r in records for f in r["files"]]
    return bool(files) and all(f["decoded"] for f in files)


def service_editors(desktop):
    client, wid = desktop.launch()
    wait_focused(desktop, wid)
    desktop.service.run("main", EDITORS)
    return client, wid


# "image": GTK 3's offer of a picture in every type it writes; "png":
# image/png alone, as a GTK 4 screenshot tool offers it.
@pytest.mark.parametrize("offer", ["image", "png"])
def test_a_pasted_picture_reaches_the_service_page_as_a_png_file(desktop, offer):
    if offer == "png" and DESKTOP == "wayland":
        pytest.skip("a GTK 4 window never has the keyboard on the tests' sway, so its "
                    "selection is refused there; GNOME Shell runs this case on Wayland")
    client, wid = service_editors(desktop)
    svc = desktop.service
    own_clipboard(desktop, wid, offer, "40", "30")
    for element, keys in (("editor", "ctrl+v"), ("area", "ctrl+v"), ("area", "shift+Insert")):
        focus(svc, "main", element)
        desktop.x.press(wid, keys)
        records = pastes_until(svc, "main", lambda r: decoded(r))
        got = with_files(records)
        assert len(got) == 1, (element, keys, records)
        paste = got[0]
        assert paste["target"] == element
        assert paste["items"] == ["file:image/png"]
        assert paste["text"] == ""
        [f] = paste["files"]
        assert (f["name"], f["type"], f.get("width"), f.get("height")) == \
            ("image.png", "image/png", 40, 30), f
        assert f["size"] > 0
    # Nothing was typed: a picture is no text.
    assert svc.run("main", "return document.getElementById('area').value;") == ""
    assert svc.run("main", "return document.getElementById('editor').textContent;") == "x"
    assert client.running()


def test_text_on_the_clipboard_pastes_as_text_and_no_file(desktop):
    client, wid = service_editors(desktop)
    svc = desktop.service
    own_clipboard(desktop, wid, "text", "plain", "words")
    focus(svc, "main", "area")
    desktop.x.press(wid, "ctrl+v")
    wait_until(lambda: svc.run("main", "return document.getElementById('area').value;")
               == "plain words", message="the text was pasted")
    records = pastes_until(svc, "main", lambda r: bool(r))
    settle(2)  # a picture from the client would come after the engine's paste
    records += svc.run("main", TAKE_ALL_PASTES)
    assert with_files(records) == []
    assert [r["text"] for r in records] == ["plain words"]


def test_a_page_not_of_the_service_gets_no_picture_from_the_client(desktop):
    client, wid = desktop.launch()
    wait_focused(desktop, wid)
    svc = desktop.service
    # A blob: document a service page made shows in the window with the
    # service's origin, and is still no page of the service.
    svc.submit("main", "const html = %s;"
               "const address = URL.createObjectURL(new Blob([html], {type: 'text/html'}));"
               "setTimeout(function () { location.href = address; }, 0); return null;"
               % json.dumps(driver_html("other", svc.origin)))
    svc.wait_load("other")
    assert svc.run("other", "return location.protocol;") == "blob:"
    svc.run("other", EDITORS)
    own_clipboard(desktop, wid, "image", "40", "30")
    focus(svc, "other", "area")
    desktop.x.press(wid, "ctrl+v")
    # The engine's own paste event arrives, without the picture.
    records = pastes_until(svc, "other", lambda r: bool(r))
    settle(2)
    records += svc.run("other", TAKE_ALL_PASTES)
    assert with_files(records) == [], records
    assert all(r["trusted"] for r in records), records


# A zone that takes dropped files (as a chat takes attachments), a file
# input, and a record of every drop the document sees, wherever it lands.
DROP_TARGETS = r"""
document.body.insertAdjacentHTML('beforeend',
  '<div id="zone" style="position:fixed;right:40px;top:160px;width:400px;height:200px;' +
  'background:#cde">drop here</div>' +
  '<input type="file" id="picker" style="position:fixed;right:40px;top:420px;width:400px;' +
  'height:60px">');
window.__drops = [];
window.__overs = 0;
window.addEventListener('dragover', () => { window.__overs++; }, true);
const zone = document.getElementById('zone');
zone.addEventListener('dragover', (e) => e.preventDefault());
zone.addEventListener('drop', (e) => e.preventDefault());
window.addEventListener('drop', (e) => {
  const files = Array.from(e.dataTransfer.files);
  const record = {target: e.target.id || e.target.nodeName,
                  files: files.map((f) => ({name: f.name, size: f.size, type: f.type}))};
  window.__drops.push(record);
  files.forEach((f, i) => f.text().then((t) => { record.files[i].text = t; },
                                         (err) => { record.files[i].text = String(err); }));
}, true);
return null;
"""

PICKED = r"""
return Array.from(document.getElementById('picker').files).map(
  (f) => ({name: f.name, size: f.size}));
"""


def drag(desktop, source, target, target_at):
    """Drags with the pointer's first button, as a hand does: press on the
    source, move in steps across to the target, let go there."""
    x = desktop.x
    x.run("xdotool", "mousemove", "--window", str(source), "60", "40", "mousedown", "1")
    for d in (5, 15, 30):
        x.run("xdotool", "mousemove", "--window", str(source), str(60 + d), str(40 + d))
        time.sleep(0.1)
    for d in (-40, -10, 0):
        x.run("xdotool", "mousemove", "--window", str(target),
              str(target_at[0] + d), str(target_at[1]))
        time.sleep(0.3)
    x.run("xdotool", "mouseup", "1")


@pytest.fixture
def dropped(desktop):
    """The client on a service page with drop targets, a file in the
    user's home and another application's window to drag it from."""
    client, wid = desktop.launch()
    wait_focused(desktop, wid)
    desktop.service.run("main", DROP_TARGETS)
    path = os.path.join(desktop.home, "report 1.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("dropped words\n")
    desktop._give_to_user(path)
    wait_said(start_helper(desktop, "drag_source.py", path), "ready")
    source = desktop.x.wait_window("^drag source$", timeout=10)
    return client, wid, source


def drop_on(desktop, source, wid, selector, dx=0):
    svc = desktop.service
    count = len(svc.run("main", "return window.__drops;"))
    at = svc.run("main", "return window.__e2e.rect(%s);" % json.dumps(selector))
    drag(desktop, source, wid, (at["x"] + dx, at["y"]))
    wait_until(lambda: len(svc.run("main", "return window.__drops;")) > count, timeout=10,
               message="the page saw the drop on %s" % selector)
    return svc.run("main", "return window.__drops[%d];" % count)


DRAG_ON_X11 = ("the pointer is driven through XTest; the harness's Wayland virtual pointer "
               "cannot hold a button across motion into another client's window")


@pytest.mark.x11_only(DRAG_ON_X11)
def test_a_dropped_file_never_navigates_the_window_and_a_file_input_takes_it(desktop, dropped):
    client, wid, source = dropped
    svc = desktop.service
    loads = len(svc.loads("main"))
    # Where nothing takes it, the page has no drop event, and the engine
    # opens the file in the window, which the client refuses: the page
    # stays, and the desktop opens nothing.
    at = svc.run("main", "return window.__e2e.rect('h1');")
    drag(desktop, source, wid, (at["x"], at["y"]))
    wait_until(lambda: svc.run("main", "return window.__overs;") > 0,
               message="the file was dragged over the page")
    settle(2)
    assert svc.run("main", "return window.__drops;") == []
    assert svc.run("main", "return location.href;") == svc.address
    assert len(svc.loads("main")) == loads
    assert desktop.opened() == []
    # A file input takes the file, readable, with its name and size.
    drop_on(desktop, source, wid, "#picker")
    wait_until(lambda: svc.run("main", PICKED) == [{"name": "report 1.txt", "size": 14}],
               message="the file input has the file")
    text = svc.run("main", "return await document.getElementById('picker').files[0].text();")
    assert text == "dropped words\n"
    # The engine's drop alone: the client leaves a file input to it.
    settle(1)
    drops = svc.run("main", "return window.__drops;")
    assert [d["target"] for d in drops] == ["picker"], drops
    assert client.running()


@pytest.mark.x11_only(DRAG_ON_X11)
def test_a_file_dropped_on_a_zone_reaches_the_page_as_a_file(desktop, dropped):
    client, wid, source = dropped
    svc = desktop.service

    def with_files():
        return [d for d in svc.run("main", "return window.__drops;") if d["files"]]

    drop_on(desktop, source, wid, "#zone")
    # The page reads the file as it must, from the drop event.
    wait_until(lambda: with_files() and all("text" in f for f in with_files()[0]["files"]),
               timeout=10, message="the page read the dropped file")
    settle(1)
    # One drop, the files in it: the engine's own, empty, is not seen.
    got = svc.run("main", "return window.__drops;")
    assert len(got) == 1, got
    assert got[0]["target"] == "zone"
    assert got[0]["files"] == [{"name": "report 1.txt", "size": 14, "type": "text/plain",
                                "text": "dropped words\n"}]
    assert svc.run("main", "return location.href;") == svc.address
    assert desktop.opened() == []
    assert client.running()
