"""Steps shared by the tests: what a page, a site and a user do."""

import json
import os
import subprocess
import tempfile
import time
import urllib.parse

from .service import driver_tag
from .session import wait_until

APP_URI = "application://app.brisquel.desktop.desktop"

EN_MENU = ["Open brisquel", "Keep running when the window is closed", "-", "Quit"]


def invoke(svc, page, command, args=None):
    """Calls a command through the page-side command call, as a page could;
    answers {"ok": bool, "value"|"error": ...}. A document without the call
    answers ok False with error "absent"."""
    code = ("if (!window.__brisquel || typeof window.__brisquel.invoke !== 'function')"
            " return {ok: false, error: 'absent'};"
            "return await window.__e2e.settle(window.__brisquel.invoke(%s, %s));"
            % (json.dumps(command), "undefined" if args is None else json.dumps(args)))
    return svc.run(page, code)


def bridge(svc, page, call):
    """Calls brisquelDesktop.<call> (JavaScript text such as "unread(7)");
    answers the settled record, or ok False with error "absent" when the
    page object is missing."""
    code = ("if (typeof brisquelDesktop === 'undefined') return {ok: false, error: 'absent'};"
            "return await window.__e2e.settle(brisquelDesktop.%s);" % call)
    return svc.run(page, code)


def menu_labels(entries):
    return ["-" if e["type"] == "separator" else e["label"] for e in entries]


def click_element(desktop, wid, page, selector):
    """A real pointer click on the element, as a user's."""
    pos = desktop.service.run(page, "return window.__e2e.rect(%s);" % json.dumps(selector))
    desktop.x.click(wid, pos["x"], pos["y"])


def data_document(page, base, body=""):
    """A data: address of a document that runs the test driver."""
    html = ("<!doctype html><meta charset='utf-8'><title>data %s</title>%s<p>data %s</p>%s"
            % (page, driver_tag(page, base), page, body))
    return "data:text/html;charset=utf-8," + urllib.parse.quote(html)


def driver_html(page, base, body=""):
    return ("<!doctype html><meta charset='utf-8'><title>%s</title>%s<p>%s</p>%s"
            % (page, driver_tag(page, base), page, body))


def launcher_env(desktop):
    """What a launcher hands a start: on Wayland a fresh token (the
    compositor set to grant it the focus); on X11 nothing, as a start from a
    terminal, which the window manager lets through."""
    x = desktop.x
    if x.kind != "wayland":
        return {}
    x.set_activation("focus")
    return {"XDG_ACTIVATION_TOKEN": x.activation_token()}


def wait_focused(desktop, wid, timeout=10):
    return wait_until(lambda: desktop.x.focused(wid), timeout=timeout,
                      message="window %d focused" % wid)


def window_colours(desktop, wid, points):
    """The colours (as "rrggbb") at points (x, y) of the window's content,
    from a screenshot of what the display shows."""
    with tempfile.TemporaryDirectory() as scratch:
        shot = os.path.join(scratch, "window.png")
        desktop.x.screenshot_window(wid, shot)
        out = []
        for x, y in points:
            res = subprocess.run(["convert", shot, "-crop", "1x1+%d+%d" % (x, y), "+repage",
                                  "-format", "%[hex:p{0,0}]", "info:"],
                                 capture_output=True, text=True, timeout=30, check=True)
            out.append(res.stdout.strip().lower()[:6])
        return out


def settle(seconds=1.0):
    """Leaves the client time to act on something it must not act on: used
    only after a positive check showed the call already went through."""
    time.sleep(seconds)


def reload_page(svc, page="main"):
    """Reloads the page from its own script and waits for the new document.
    The script's answer is not awaited: the reload may cut it off."""
    count = len(svc.loads(page)) + 1
    svc.submit(page, "setTimeout(function () { location.reload(); }, 0); return null;")
    return svc.wait_load(page, count=count)


# Walks the accessible tree of the application named brisquel for a text,
# as a screen reader would; exits 0 when found.
A11Y_READER = r"""
import sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

def texts(node, depth=0):
    if node is None or depth > 60:
        return
    try:
        yield node.get_name() or ""
        text = node.get_text_iface()
        if text:
            yield text.get_text(0, text.get_character_count())
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except Exception:
        return
    for child in children:
        yield from texts(child, depth + 1)

desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    # GTK names an application on the bus by its program name, which is
    # the desktop entry's id.
    if app is not None and app.get_name() == "app.brisquel.desktop":
        if any(sys.argv[1] in t for t in texts(app)):
            sys.exit(0)
sys.exit(1)
"""


def start_accessibility_bus(desktop):
    """The session's accessibility bus; a client started after it, without
    NO_AT_BRIDGE, shows its widgets and its page there."""
    desktop._popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                   log="a11y.log")
    wait_until(lambda: desktop.bus.has_owner("org.a11y.Bus"), timeout=15,
               message="the accessibility bus")


def read_out(desktop, text):
    """Whether a screen reader finds text in the client's windows (a
    widget's name or text, or the page's)."""
    env = dict(desktop.base_env())
    env.pop("NO_AT_BRIDGE", None)
    return subprocess.run(["/usr/bin/python3", "-c", A11Y_READER, text], env=env, timeout=60,
                          capture_output=True, **desktop.user_args()).returncode == 0
