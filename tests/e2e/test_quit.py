"""Quitting while something is still under way ends the client in order,
with status 0: a download still arriving, the print dialog open, a
notification the daemon never answers, the tray host restarting. Each is
a moment where a callback of the engine, GTK or the bus can come after the
state it works on is gone, so the sanitizer build runs these on every
display."""

import os

import pytest

from harness.session import wait_until
from harness.steps import bridge, settle, wait_focused

pytestmark = pytest.mark.per_display(
    "the end of windows, dialogs and bus names differs by display")

PRINT_DIALOG = "^Print$"


def download_running(desktop, client, wid):
    """A download that has sent half its body and waits; ending leaves
    neither the partial file nor an announcement."""
    svc = desktop.service
    desktop.start_stand_in_notifications()
    address = svc.origin + "/broken-download?name=slow.bin&size=307200&cut=stall&http=1.0&stall=90"
    svc.submit("main", "var a = document.createElement('a'); a.href = %r;"
               " document.body.appendChild(a); setTimeout(function () { a.click(); }, 0);"
               " return null;" % address)
    svc.wait_stalled()
    downloads = os.path.join(desktop.home, "Downloads")
    wait_until(lambda: os.path.isdir(downloads) and ".slow.bin.part" in os.listdir(downloads),
               timeout=10,
               message="the partial file reserved")

    def after():
        assert os.listdir(downloads) == []
        assert desktop.stand_in_notifications() == []
        svc.end_stalls()
    return after


def print_dialog_open(desktop, client, wid):
    """The engine's print dialog runs a loop of its own until it ends."""
    x = desktop.x
    wait_focused(desktop, wid)
    wait_until(lambda: desktop.service.run("main", "return document.hasFocus();"),
               message="the page has the keyboard focus")
    x.press(wid, "ctrl+p")
    x.wait_window(PRINT_DIALOG, timeout=20)

    def after():
        assert x.search(PRINT_DIALOG) == []
    return after


def notification_unanswered(desktop, client, wid):
    """The daemon takes the call and never answers it (the window is hidden:
    a focused client keeps its notifications to itself)."""
    desktop.start_stand_in_notifications(answer=False)
    desktop.x.close(wid)
    desktop.x.wait_no_window()
    assert bridge(desktop.service, "main", "notify('Waiting', 'for the daemon')")["ok"]
    wait_until(lambda: desktop.stand_in_notifications() == [("Waiting", "for the daemon")],
               timeout=10, message="the call reached the silent daemon")


def tray_host_restarting(desktop, client, wid):
    """The watcher goes, and a new one comes while the client quits: the
    item announces itself to it as the client's names go."""
    desktop.stop_tray_host()
    settle(0.5)
    desktop.start_tray_host()


CASES = [
    ("download", download_running),
    ("print-dialog", print_dialog_open),
    ("notification", notification_unanswered),
    ("tray-host", tray_host_restarting),
]


@pytest.mark.timeout(150)
@pytest.mark.parametrize("name,under_way", CASES, ids=[c[0] for c in CASES])
def test_quit_while_something_is_under_way_ends_in_order(desktop, name, under_way):
    client, wid = desktop.launch()
    item = desktop.tray_item()
    after = under_way(desktop, client, wid)
    if name == "tray-host":
        # The tray's own menu may be mid-registration: the keyboard quits.
        wait_focused(desktop, wid)
        desktop.x.press(wid, "ctrl+q")
    else:
        desktop.bus.click_menu(item, "Quit")
    assert client.wait(20) == 0, client.stderr
    assert "ERROR: AddressSanitizer" not in client.stderr
    assert "runtime error:" not in client.stderr
    wait_until(lambda: not desktop.bus.has_owner("app.brisquel.desktop"), timeout=5,
               message="the instance's name released")
    if after:
        after()
