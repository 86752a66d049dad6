"""Find in page as a user meets it: Ctrl+F the page leaves alone opens the
bar above the page, typing finds as it goes and the bar counts ("1 of 3"),
Enter and F3 step on and wrap round, Shift with them steps back, the count
follows the page, Escape gives the page the keyboard back; a page with its
own Ctrl+F keeps it. The count is read as a screen reader reads it.

BRISQUEL_E2E_SHOTS=<dir> keeps a screenshot of the bar in each language."""

import os

from harness.session import wait_until
from harness.steps import read_out, settle, start_accessibility_bus, wait_focused

# Case apart, the same word three times, each in an element of its own.
BODY = ('<p id="m1">apple one</p><p id="m2">Apple two</p><p id="m3">APPLE three</p>'
        '<input id="field">')
SELECTED = ("var s = getSelection();"
            " return s.rangeCount ? [s.toString(), s.anchorNode.parentElement.id] : null;")


def focused_page(desktop, env=None):
    start_accessibility_bus(desktop)
    desktop.service.set_root(body=BODY)
    client, wid = desktop.launch(unset=("NO_AT_BRIDGE",), env=env)
    wait_focused(desktop, wid)
    svc = desktop.service
    svc.run("main", "document.getElementById('field').focus(); return null;")
    wait_until(lambda: svc.run("main", "return document.hasFocus() &&"
                                       " document.activeElement.id === 'field';"),
               message="the page's field has the keyboard focus")
    return client, wid


def page_height(desktop):
    return desktop.service.run("main", "return innerHeight;")


def type_text(desktop, wid, text):
    for ch in text:
        desktop.x.press(wid, ch)


def wait_read_out(desktop, text):
    wait_until(lambda: read_out(desktop, text), timeout=30, interval=0.5,
               message="%r read out" % text)


def wait_selected(desktop, element):
    wait_until(lambda: desktop.service.run("main", SELECTED) is not None
               and desktop.service.run("main", SELECTED)[1] == element,
               message="the match in #%s selected, not %r"
               % (element, desktop.service.run("main", SELECTED)))
    assert desktop.service.run("main", SELECTED)[0].lower() == "apple"


def keep_shot(desktop, wid, name):
    shots = os.environ.get("BRISQUEL_E2E_SHOTS")
    if shots:
        os.makedirs(shots, exist_ok=True)
        desktop.x.screenshot_window(wid, os.path.join(shots, name))


def test_ctrl_f_finds_steps_round_and_escape_gives_the_page_back(desktop):
    client, wid = focused_page(desktop)
    x = desktop.x
    svc = desktop.service
    full = page_height(desktop)
    svc.run("main", "window.__keys = ''; addEventListener('keydown', function (e) {"
            " window.__keys += e.key; }); return null;")

    x.press(wid, "ctrl+f")
    # The bar sits above the page, which gives it the room.
    wait_until(lambda: page_height(desktop) < full, message="the page made room for the bar")
    bar = full - page_height(desktop)
    assert 20 <= bar <= 120, bar
    wait_read_out(desktop, "Next match")

    type_text(desktop, wid, "apple")
    wait_read_out(desktop, "1 of 3")
    wait_selected(desktop, "m1")
    keep_shot(desktop, wid, "find-en.png")

    for keys, label, element in [
        ("Return", "2 of 3", "m2"),
        ("F3", "3 of 3", "m3"),
        ("Return", "1 of 3", "m1"),  # round to the first
        ("shift+F3", "3 of 3", "m3"),  # and back to the last
        ("shift+Return", "2 of 3", "m2"),
    ]:
        x.press(wid, keys)
        wait_read_out(desktop, label)
        wait_selected(desktop, element)

    # A fourth one appears on the page: the next step counts it.
    svc.run("main", "document.body.insertAdjacentHTML('beforeend', '<p id=\"m4\">apple four</p>');"
            " return null;")
    x.press(wid, "Return")
    wait_read_out(desktop, "3 of 4")
    wait_selected(desktop, "m3")

    # A text the page does not hold.
    type_text(desktop, wid, "z")
    wait_read_out(desktop, "No matches")

    # Escape: the bar goes, and the keys go to the page again.
    x.press(wid, "Escape")
    wait_until(lambda: page_height(desktop) == full, message="the page has its room back")
    assert svc.run("main", "return document.hasFocus();")
    type_text(desktop, wid, "kept")
    wait_until(lambda: svc.run("main", "return window.__keys;").endswith("kept"),
               message="typing reaches the page")
    assert client.running()


def test_a_page_with_its_own_ctrl_f_keeps_it(desktop):
    client, wid = focused_page(desktop)
    svc = desktop.service
    full = page_height(desktop)
    svc.run("main", "window.__finds = 0; addEventListener('keydown', function (e) {"
            " if (e.ctrlKey && e.key === 'f') { e.preventDefault(); ++window.__finds; } });"
            " return null;")
    desktop.x.press(wid, "ctrl+f")
    wait_until(lambda: svc.run("main", "return window.__finds;") == 1,
               message="the page saw Ctrl+F")
    settle(1.5)
    assert page_height(desktop) == full, "no bar opened"
    assert not read_out(desktop, "Next match")
    # The keyboard is still the page's.
    type_text(desktop, wid, "own")
    wait_until(lambda: svc.run("main", "return document.getElementById('field').value;")
               == "own", message="typing reaches the page's field")
    assert client.running()


def test_the_bar_speaks_the_users_language(desktop):
    _, wid = focused_page(desktop, env={"LANGUAGE": "tr"})
    desktop.x.press(wid, "ctrl+f")
    wait_read_out(desktop, "Sonraki eşleşme")
    type_text(desktop, wid, "apple")
    wait_read_out(desktop, "3 eşleşmeden 1.")
    wait_selected(desktop, "m1")
    keep_shot(desktop, wid, "find-tr.png")
    type_text(desktop, wid, "z")
    wait_read_out(desktop, "Eşleşme yok")
