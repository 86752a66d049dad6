"""Coming to the front on request: a second start and the tray's click
raise the window with the activation token the launcher or tray host
handed over, and links hand the opened application one of its own.

On sway any valid activation either focuses the window or marks it urgent,
by the compositor's setting; these tests set it to focus, so a raised
window proves that the client activated its surface with a token the
compositor issued. KWin honours a token only when the window in front or a
launcher it trusts asked for it (and otherwise marks the window as
demanding attention); the harness asks as Plasma's launchers do."""

import html
import re

import pytest

from harness.gnome import DESKTOP_ID
from harness.session import wait_until
from harness.steps import click_element, launcher_env, wait_focused

pytestmark = pytest.mark.per_display(
    "tokens reach the window through the display's own startup-notification call")


def behind_another_window(desktop, wid):
    """Puts another application's window in front; answers its process."""
    x = desktop.x
    wait_focused(desktop, wid)
    other = x.start_other_window("other-app")
    owid = x.wait_window("^other-app$")
    x.activate(owid)
    wait_until(lambda: x.focused(owid), message="other window focused")
    return other


def test_second_start_raises_the_window_behind_another(desktop):
    first, wid = desktop.launch()
    desktop.tray_item()
    other = behind_another_window(desktop, wid)
    try:
        second = desktop.start_client(env=launcher_env(desktop))
        assert second.wait(30) == 0
        wait_focused(desktop, wid)
        assert desktop.x.search() == [wid]
        assert first.running()
    finally:
        other.kill()
        other.wait()


@pytest.mark.wayland_only("tray hosts hand tokens only to items on Wayland")
def test_tray_click_raises_the_window_with_the_hosts_token(desktop):
    _, wid = desktop.launch()
    item = desktop.tray_item()
    other = behind_another_window(desktop, wid)
    try:
        x = desktop.x
        x.set_activation("focus")
        desktop.bus.provide_activation_token(item, x.activation_token())
        desktop.bus.activate(item)
        wait_focused(desktop, wid)
    finally:
        other.kill()
        other.wait()


def test_links_hand_the_opened_application_a_token(desktop):
    svc = desktop.service
    foreign = svc.other_host_origin + "/page?id=elsewhere"
    svc.set_root(body='<a id="out" href="%s">out</a>' % html.escape(foreign))
    _, wid = desktop.launch()
    click_element(desktop, wid, "main", "#out")
    desktop.wait_opened(foreign)
    wayland_token, startup_id = desktop.opened_tokens()[-1]
    if desktop.x.kind == "x11":
        assert "_TIME" in startup_id, startup_id
    else:
        # GDK asked the compositor for an xdg-activation token (sway's are 32
        # hex digits, KWin's its own form), not for a made-up id; GLib 2.74
        # hands it over as DESKTOP_STARTUP_ID only, later GLib as
        # XDG_ACTIVATION_TOKEN too.
        token = wayland_token if wayland_token != "-" else startup_id
        form = getattr(desktop.x, "token_pattern", "[0-9a-f]{32}")
        assert re.fullmatch(form, token), (wayland_token, startup_id)


def _other_application_in_front(desktop, wid, state):
    """Leaves the window in state ("behind", "minimised" or "closed" with
    keep running on) and another application's window focused in front."""
    x = desktop.x
    wait_focused(desktop, wid)
    if state == "minimised":
        x.minimize(wid)
        wait_until(lambda: x.minimised(wid), message="window minimised")
    elif state == "closed":
        x.close(wid)
        x.wait_no_window()
    other = x.start_other_window("other-app")
    owid = x.wait_window("^other-app$")
    x.activate(owid)
    wait_until(lambda: x.focused(owid), message="other window focused")
    # The user types there: window managers weigh the time of the last
    # input against what a newly shown window can show.
    x.press(owid, "a")
    return other


@pytest.mark.desktops("gnome", "kde", reason="the shell's own launcher: GNOME's dash, "
                      "Plasma's task manager")
@pytest.mark.parametrize("state", ["behind", "minimised", "closed"])
def test_a_start_from_the_launcher_brings_the_window_to_the_front(desktop, state):
    # GNOME shows no tray: the dash is the only way back to a closed window.
    desktop.stop_tray_host()
    first, wid = desktop.launch()
    other = _other_application_in_front(desktop, wid, state)
    try:
        desktop.x.launch_from_launcher(DESKTOP_ID)
        wait_focused(desktop, wid, timeout=30)
        assert desktop.x.search() == [wid]
        assert not desktop.x.minimised(wid)
        assert first.running()
    finally:
        other.kill()
        other.wait()


@pytest.mark.desktops("gnome", "kde", reason="the shell's own launcher: GNOME's dash, "
                      "Plasma's task manager")
def test_the_launchers_preferences_action_opens_them_focused(desktop):
    x = desktop.x
    desktop.stop_tray_host()
    # A first start from the action: the window and the preferences over it.
    x.launch_action_from_launcher(DESKTOP_ID, "preferences")
    wid = x.wait_window("^brisquel$", timeout=40)
    preferences = x.wait_window("^Preferences$", timeout=40)
    wait_focused(desktop, preferences)
    x.press(preferences, "Escape")
    x.wait_no_window("^Preferences$")

    # The running client, behind another application, gets the action's
    # start through its single instance and shows them in front.
    other = _other_application_in_front(desktop, wid, "behind")
    try:
        x.launch_action_from_launcher(DESKTOP_ID, "preferences")
        preferences = x.wait_window("^Preferences$", timeout=30)
        wait_focused(desktop, preferences, timeout=30)
    finally:
        other.kill()
        other.wait()
