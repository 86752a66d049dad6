"""The client's keys and Ctrl+wheel zoom on the real window: each key does
what it says, the page sees keys first (but for closing, quitting and history), and the zoom level survives a
restart."""

import json
import os

import pytest

from harness.session import wait_until
from harness.steps import reload_page, settle, wait_focused

WIDTH = "return innerWidth;"


def css_width(desktop):
    return desktop.service.run("main", WIDTH)


def focused_client(desktop, **kw):
    client, wid = desktop.launch(**kw)
    wait_focused(desktop, wid)
    # The keyboard focus is in the page once the page says so.
    wait_until(lambda: desktop.service.run("main", "return document.hasFocus();"),
               message="the page has the keyboard focus")
    return client, wid


def wait_width(desktop, expected, message):
    """The engine rounds the zoomed width either way."""
    wait_until(lambda: abs(css_width(desktop) - expected) <= 1, timeout=10,
               message="%s: CSS width %r, expected %r" % (message, css_width(desktop), expected))


def zoom_file(desktop):
    with open(os.path.join(desktop.config_dir, "zoom.json"), encoding="utf-8") as f:
        return json.load(f)


def test_zoom_by_keys_and_wheel_and_it_persists(desktop):
    client, wid = focused_client(desktop)
    x = desktop.x
    full = css_width(desktop)
    at = {p: round(full * 100 / p) for p in (90, 100, 110, 125)}

    x.press(wid, "ctrl+equal")
    wait_width(desktop, at[110], "Ctrl+= zooms to 110 %")
    x.press(wid, "ctrl+minus")
    x.press(wid, "ctrl+minus")
    wait_width(desktop, at[90], "Ctrl+Minus twice zooms to 90 %")
    x.press(wid, "ctrl+0")
    wait_width(desktop, at[100], "Ctrl+0 resets")

    # A wheel notch up with Ctrl is a step in; two down are two steps out.
    x.scroll(wid, 300, 300, -2, ctrl=True)
    wait_width(desktop, at[125], "Ctrl+wheel up twice zooms to 125 %")
    x.scroll(wid, 300, 300, 1, ctrl=True)
    wait_width(desktop, at[110], "Ctrl+wheel down steps out")
    # Without Ctrl the wheel scrolls and leaves the zoom.
    x.scroll(wid, 300, 300, 2)
    settle()
    assert abs(css_width(desktop) - at[110]) <= 1
    assert zoom_file(desktop) == {"zoom_percent": 110}

    x.press(wid, "ctrl+q")
    assert client.wait(15) == 0
    desktop.service.reset()
    desktop.launch()
    wait_width(desktop, at[110], "the level survives a restart")


def test_reload_keys_and_history(desktop):
    client, wid = focused_client(desktop)
    svc = desktop.service
    x = desktop.x
    for n, keys in enumerate(["F5", "ctrl+r", "ctrl+shift+r"], start=2):
        x.press(wid, keys)
        svc.wait_load("main", count=n, timeout=15)

    # Somewhere to go back from, on the service.
    svc.submit("main", "setTimeout(function () { location.href = '/page?id=second'; }, 0);"
               "return null;")
    svc.wait_load("second")
    wait_until(lambda: svc.run("second", "return document.hasFocus();"),
               message="the second page has the focus")
    # The engine may bring a page back from its cache rather than load it:
    # the page that answers, visible, is the one shown.
    shown = "return [location.pathname, document.visibilityState];"
    x.press(wid, "alt+Left")
    wait_until(lambda: svc.run("main", shown) == ["/", "visible"], timeout=15,
               message="Alt+Left went back")
    x.press(wid, "alt+Right")
    wait_until(lambda: svc.run("second", shown) == ["/page", "visible"], timeout=15,
               message="Alt+Right went forward")
    assert client.running()


def test_ctrl_w_is_the_close_button_and_ctrl_q_quits(desktop):
    client, wid = focused_client(desktop)
    x = desktop.x
    # A page that takes every key still cannot keep the user from closing.
    desktop.service.run("main", "addEventListener('keydown', function (e) {"
                        " e.preventDefault(); e.stopPropagation(); }, true); return null;")
    x.press(wid, "ctrl+w")
    x.wait_no_window()
    assert client.running()  # keep_running is on by default: hidden, as the close button does
    item = desktop.tray_item()
    desktop.bus.click_menu(item, "Open brisquel")
    wid = x.wait_window(timeout=10)
    wait_focused(desktop, wid)
    x.press(wid, "ctrl+q")
    assert client.wait(15) == 0


def test_ctrl_w_quits_when_the_close_button_would(desktop):
    client, wid = focused_client(
        desktop, settings='{"keep_running": false}')
    desktop.x.press(wid, "ctrl+w")
    assert client.wait(15) == 0


PRINT_DIALOG = "^Print$"


def test_ctrl_p_prints_unless_the_page_takes_it(desktop):
    client, wid = focused_client(desktop)
    x = desktop.x
    svc = desktop.service
    # The page's own Ctrl+P wins: no dialog.
    svc.run("main", "window.__printKeys = 0; addEventListener('keydown', function (e) {"
            " if (e.ctrlKey && e.key === 'p') { e.preventDefault(); ++window.__printKeys; } });"
            " return null;")
    x.press(wid, "ctrl+p")
    wait_until(lambda: svc.run("main", "return window.__printKeys;") == 1,
               message="the page saw Ctrl+P")
    settle(2)
    assert x.search(PRINT_DIALOG) == []

    reload_page(svc)
    wait_until(lambda: svc.run("main", "return document.hasFocus();"),
               message="the reloaded page has the focus")
    x.press(wid, "ctrl+p")
    # A toplevel of its own (on Wayland found by the client's pid, like the
    # main window, so told apart by its title only).
    dialog = x.wait_window(PRINT_DIALOG, timeout=20)
    x.press(dialog, "Escape")
    x.wait_no_window(PRINT_DIALOG, timeout=10)
    assert client.running()
