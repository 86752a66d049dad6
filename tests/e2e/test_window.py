"""The window: the web view fitted to it, its minimum size, and closing it
while the client keeps running."""

import pytest

from harness.session import wait_until
from harness.steps import settle, wait_focused

pytestmark = pytest.mark.per_display(
    "sizes, scale and hiding go through the display's window")

VIEWPORT = "return [Math.round(innerWidth * devicePixelRatio), Math.round(innerHeight * devicePixelRatio)];"


def viewport(desktop):
    return tuple(desktop.service.run("main", VIEWPORT))


def assert_frame_holds(x, wid, size):
    """On X11 the window manager applies the minimum to the frame too. A
    Wayland compositor's frame keeps the size it asked for, and the client
    draws its minimum all the same, which the viewport shows."""
    if x.kind == "x11":
        assert x.geometry(wid)[2:] == size


def test_web_view_fills_the_window_after_resizes(desktop):
    _, wid = desktop.launch()
    x = desktop.x
    _, _, width, height = x.geometry(wid)
    assert (width, height) == (1200, 820)
    wait_until(lambda: viewport(desktop) == (width, height), timeout=10,
               message="viewport %r fills %r" % (viewport(desktop), (width, height)))

    for size in [(800, 600), (1500, 950), (380, 560), (1023, 767)]:
        x.resize(wid, *size)
        wait_until(lambda: x.geometry(wid)[2:] == size, message="window at %r" % (size,))
        wait_until(lambda: viewport(desktop) == size, timeout=10,
                   message="viewport %r fills %r" % (viewport(desktop), size))


@pytest.mark.screen("3200x2000x24")
@pytest.mark.scale(2)
def test_web_view_fills_the_window_in_physical_pixels_at_scale_2(desktop):
    _, wid = desktop.launch()
    x = desktop.x
    assert desktop.service.run("main", "return devicePixelRatio;") == 2
    assert x.geometry(wid)[2:] == (2400, 1640)
    # At scale 2 the toolkit keeps whole logical pixels, so even sizes.
    for size in [(2400, 1640), (1600, 1200), (1002, 1204)]:
        if size != (2400, 1640):
            x.resize(wid, *size)
        wait_until(lambda: x.geometry(wid)[2:] == size, message="window at %r" % (size,))
        wait_until(lambda: viewport(desktop) == size, timeout=10,
                   message="viewport %r fills %r" % (viewport(desktop), size))
    # The minimum holds in logical pixels.
    x.resize(wid, 400, 400)
    wait_until(lambda: viewport(desktop) != (1002, 1204), message="resize answered")
    wait_until(lambda: viewport(desktop) == (760, 1120), timeout=5,
               message="viewport %r at the minimum" % (viewport(desktop),))
    assert_frame_holds(x, wid, (760, 1120))


def test_window_keeps_its_minimum_size(desktop):
    _, wid = desktop.launch()
    x = desktop.x
    x.resize(wid, 200, 150)
    x.resize(wid, 379, 559)
    wait_until(lambda: viewport(desktop) != (1200, 820), message="resize answered")
    wait_until(lambda: viewport(desktop) == (380, 560), timeout=10,
               message="viewport %r at the minimum" % (viewport(desktop),))
    assert_frame_holds(x, wid, (380, 560))


def test_close_hides_and_the_page_stays_loaded(desktop):
    client, wid = desktop.launch()
    item = desktop.tray_item()
    svc = desktop.service
    x = desktop.x
    svc.run("main", "window.__e2e.counter = 41; return null;")
    instance = svc.loads("main")[0]["instance"]

    x.close(wid)
    x.wait_no_window()
    assert client.running()
    # The hidden page keeps running scripts and reaching the client.
    assert svc.run("main", "return ++window.__e2e.counter;") == 42
    assert svc.run("main", "return (await window.__e2e.settle(brisquelDesktop.unread(2))).ok;")
    desktop.wait_tooltip(item, "brisquel: 2 unread")

    desktop.bus.click_menu(item, "Open brisquel")
    assert x.wait_window(timeout=10) == wid
    wait_focused(desktop, wid)
    assert svc.run("main", "return [window.__e2e.counter, window.__e2e.instance];") == [42, instance]
    assert len(svc.loads("main")) == 1

    # A left click on the icon does the same; a middle click does not.
    x.close(wid)
    x.wait_no_window()
    desktop.bus.secondary_activate(item)
    settle()
    assert x.search() == []
    desktop.bus.activate(item)
    assert x.wait_window(timeout=10) == wid
    wait_focused(desktop, wid)
    assert svc.run("main", "return window.__e2e.counter;") == 42
    assert len(svc.loads("main")) == 1
    assert client.running()
