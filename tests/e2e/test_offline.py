"""Coming back: the offline page in place of the engine's error page while
the service is out of reach, and the retries that bring the service page
back without any input."""

import os
import re
import subprocess
import tempfile
import time

import pytest
from gi.repository import GLib

from harness.session import wait_until
from harness.steps import wait_focused, window_colours

# The offline page's ground in the client's light look.
OFFLINE_GROUND = "f1f2f7"


def test_a_start_while_the_service_is_down_shows_the_offline_page_then_the_service(desktop):
    svc = desktop.service
    svc.stop_listening()
    client, wid = desktop.launch(page=None)
    x = desktop.x
    wait_until(lambda: window_colours(desktop, wid, [(8, 8)]) == [OFFLINE_GROUND], timeout=20,
               message="the offline page shows (%r)" % window_colours(desktop, wid, [(8, 8)]))
    assert svc.loads("main") == []
    # It keeps trying on its own, with growing pauses (2 s, 4 s, …); once
    # the service listens the page is back within a pause.
    time.sleep(3)
    svc.listen_again()
    back = time.monotonic()
    svc.wait_load("main", timeout=15)
    assert time.monotonic() - back < 10
    assert client.running()


# The "Try again" button's colour in the light look.
ACCENT = "5847f0"


def try_again_button(desktop, wid):
    """Where the "Try again" button is: the accent-coloured rows on the
    window's vertical centre line, from a screenshot."""
    with tempfile.TemporaryDirectory() as scratch:
        shot = os.path.join(scratch, "window.png")
        desktop.x.screenshot_window(wid, shot)
        size = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True,
                              text=True, timeout=30, check=True).stdout.split()
        width, height = int(size[0]), int(size[1])
        column = subprocess.run(["convert", shot, "-crop", "1x%d+%d+0" % (height, width // 2),
                                 "+repage", "txt:-"], capture_output=True, text=True,
                                timeout=30, check=True).stdout
    rows = [int(m.group(1)) for m in re.finditer(r"^0,(\d+):.*#" + ACCENT, column, re.I | re.M)]
    return (width // 2, (rows[0] + rows[-1]) // 2) if rows else None


# The page's button, and the reload key, which must keep working while the
# page's own reloads are turned into loads of the failed address.
@pytest.mark.parametrize("how", ["button", "F5"])
def test_try_again_loads_the_failed_address(desktop, how):
    svc = desktop.service
    svc.stop_listening()
    desktop.launch(page=None)
    wid = desktop.x.wait_window()
    button = wait_until(lambda: try_again_button(desktop, wid), timeout=20,
                        message="the offline page's button")
    if how == "F5":
        wait_focused(desktop, wid)
    # Past the first two automatic tries (after 2 s and 4 s more); the next
    # waits 8 s, so a load within a few seconds is the user's.
    time.sleep(7)
    svc.listen_again()
    if how == "button":
        desktop.x.click(wid, *button)
    else:
        desktop.x.press(wid, "F5")
    clicked = time.monotonic()
    svc.wait_load("main", timeout=15)
    assert time.monotonic() - clicked < 4
    assert svc.loads("main")[0]["href"] == svc.address


def test_a_502_then_200_recovers_by_itself(desktop):
    svc = desktop.service
    svc.fail_pages(502)
    client, wid = desktop.launch(page=None)
    wait_until(lambda: len(svc.failed_page_requests()) >= 2, timeout=20,
               message="the 502 is retried")
    failed = svc.failed_page_requests()
    # No retry storm: the second try came after a pause.
    assert failed[1][2] - failed[0][2] >= 1.5
    svc.recover_pages()
    svc.wait_load("main", timeout=15)
    assert client.running()


NM = "org.freedesktop.NetworkManager"
NM_PATH = "/org/freedesktop/NetworkManager"
LOGIN = "org.freedesktop.login1"
LOGIN_PATH = "/org/freedesktop/login1"
MOCK = "org.freedesktop.DBus.Mock"
CONNECTIVITY_NONE, CONNECTIVITY_FULL = 1, 4


def system_stand_ins(desktop):
    """NetworkManager (GIO's network monitor asks it, once told to) and
    logind on a private system bus."""
    bus = desktop.start_system_bus()
    desktop.start_system_mock("networkmanager", "networkmanager.log")
    desktop.start_system_mock("logind", "logind.log")
    wait_until(lambda: bus.has_owner(NM) and bus.has_owner(LOGIN), timeout=15,
               message="NetworkManager and logind stand-ins on the system bus")
    return bus


def set_connectivity(bus, value):
    bus.call(NM, NM_PATH, MOCK, "SetConnectivity", GLib.Variant("(u)", (value,)))


def suspend_and_resume(bus):
    for going in (True, False):
        bus.call(LOGIN, LOGIN_PATH, MOCK, "EmitSignal", GLib.Variant(
            "(sssav)", ("org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                        [GLib.Variant("b", going)])))


def failing_with_a_long_pause(desktop, **launch):
    """Starts the client against a service answering 502 and waits until the
    retries have grown to a pause of 8 s; answers the time of the last try."""
    svc = desktop.service
    svc.fail_pages(502)
    desktop.launch(page=None, **launch)
    wait_until(lambda: len(svc.failed_page_requests()) >= 3, timeout=30,
               message="three tries")
    return svc.failed_page_requests()[-1][2]


def test_the_network_coming_back_retries_at_once(desktop):
    bus = system_stand_ins(desktop)
    set_connectivity(bus, CONNECTIVITY_NONE)
    failing_with_a_long_pause(desktop, env={"GIO_USE_NETWORK_MONITOR": "networkmanager"})
    svc = desktop.service
    svc.recover_pages()
    set_connectivity(bus, CONNECTIVITY_FULL)
    back = time.monotonic()
    svc.wait_load("main", timeout=15)
    # Well inside the 8 s the next timed retry would have waited.
    assert time.monotonic() - back < 4


def test_a_resume_from_suspend_reloads_a_failed_page_at_once(desktop):
    bus = system_stand_ins(desktop)
    failing_with_a_long_pause(desktop)
    svc = desktop.service
    svc.recover_pages()
    suspend_and_resume(bus)
    back = time.monotonic()
    svc.wait_load("main", timeout=15)
    assert time.monotonic() - back < 4


def test_a_resume_leaves_a_page_that_answers_and_reloads_a_hung_one(desktop):
    bus = system_stand_ins(desktop)
    desktop.launch()
    svc = desktop.service
    suspend_and_resume(bus)
    time.sleep(4)  # past the probe's 3 s
    assert len(svc.loads("main")) == 1
    # A page that no longer answers is loaded again after the probe's time.
    svc.submit("main", "setTimeout(function () { for (;;) {} }, 0); return null;")
    time.sleep(0.5)
    suspend_and_resume(bus)
    svc.wait_load("main", count=2, timeout=20)
