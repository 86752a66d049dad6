"""Starting, ending, the background switch, the single instance and the
remembered geometry."""

import json
import os
import time

import pytest

from harness.session import wait_until
from harness.steps import wait_focused

KEEP_RUNNING_OFF = '{"keep_running": false}'


def test_window_opens_on_the_service_and_closing_ends_with_status_0(desktop):
    client, wid = desktop.launch(settings=KEEP_RUNNING_OFF)
    x = desktop.x
    assert x.title(wid) == "brisquel"
    # The window's class (its app id on Wayland) is the desktop entry's id,
    # by which shells find the entry and its icon.
    assert set(x.wm_class(wid)) == {"app.brisquel.desktop"}
    load = desktop.service.loads("main")[0]
    assert load["href"] == desktop.service.address and load["top"]
    # Only one window, and the site shows in it rather than somewhere else.
    assert x.search() == [wid]
    # The menu shows the setting as read at start.
    entries = desktop.bus.menu(desktop.tray_item())
    assert entries[1]["label"] == "Keep running when the window is closed"
    assert entries[1]["toggle_state"] == 0

    x.close(wid)
    assert client.wait(15) == 0
    with open(desktop.window_state_path, encoding="utf-8") as f:
        state = json.load(f)
    main = state["main"]
    for key in ("width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible",
                "decorated", "fullscreen"):
        assert key in main, key
    # Nothing resized the window: the size it was created with.
    assert (main["width"], main["height"]) == (1200, 820)
    # Reading settings never writes them.
    with open(desktop.settings_path, encoding="utf-8") as f:
        assert f.read() == KEEP_RUNNING_OFF


def test_unusable_address_ends_with_status_101(desktop):
    binary = os.environ.get("BRISQUEL_BAD_ADDRESS_BINARY") or os.path.join(
        os.path.dirname(desktop.binary), "brisquel_bad_address")
    if not os.access(binary, os.X_OK):
        pytest.skip("no client built for an unusable address (BRISQUEL_BAD_ADDRESS_BINARY)")
    client = desktop.start_client(binary=binary)
    assert client.wait(30) == 101
    assert client.stderr.startswith("BRISQUEL_URL is not a valid address"), client.stderr
    assert not desktop.x.search(visible=False)
    assert not os.path.exists(desktop.config_dir)
    assert not desktop.tray_events("registered")


def test_no_display_ends_with_status_101(desktop):
    client = desktop.start_client(unset=("DISPLAY", "WAYLAND_DISPLAY"))
    assert client.wait(30) == 101
    assert client.stderr.startswith("brisquel could not start: "), client.stderr
    assert not os.path.exists(desktop.settings_path)
    assert not desktop.tray_events("registered")


def test_no_session_bus_ends_with_status_101(desktop):
    # Without the bus the client could neither stay the single instance nor
    # show its tray icon: it refuses to start rather than run as one of many.
    client = desktop.start_client(
        env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(desktop.home, "no-bus")})
    assert client.wait(30) == 101
    assert client.stderr.startswith("brisquel could not start: "), client.stderr
    assert not desktop.x.search(visible=False)
    assert not os.path.exists(desktop.window_state_path)
    assert not desktop.tray_events("registered")


@pytest.mark.parametrize("args, hidden", [
    (["--background"], True),
    (["--Background"], False),
    (["--background=1"], False),
])
def test_background_switch(desktop, args, hidden):
    client = desktop.start_client(*args)
    desktop.tray_item()
    # The site loads in either case; only the window's visibility differs.
    desktop.service.wait_load("main", timeout=40)
    if hidden:
        # Give a wrongly shown window time to be mapped before looking.
        time.sleep(2)
        assert desktop.x.search() == []
        assert client.running()
    else:
        desktop.x.wait_window(timeout=20)


@pytest.mark.parametrize("how", [
    "hidden",
    pytest.param("minimised", marks=pytest.mark.x11_only(
        "sway keeps no minimised state; its scratchpad is beyond a client's reach")),
])
def test_second_start_brings_the_window_back(desktop, how):
    first, wid = desktop.launch()
    desktop.tray_item()
    x = desktop.x
    if how == "hidden":
        x.close(wid)
    else:
        x.minimize(wid)
    x.wait_no_window()
    assert first.running()

    # A second start with the switch changes nothing visible.
    quiet = desktop.start_client("--background")
    assert quiet.wait(30) == 0
    time.sleep(1)
    assert x.search() == []

    second = desktop.start_client()
    assert second.wait(30) == 0
    assert x.wait_window(timeout=10) == wid
    assert not x.minimised(wid)
    wait_focused(desktop, wid)
    # One process, one window, one tray icon, one page load.
    assert first.running()
    assert x.search() == [wid]
    assert len(desktop.tray_events("registered")) == 1
    assert len(desktop.service.loads("main")) == 1


@pytest.mark.x11_only("the compositor places windows on Wayland; this restores a position")
def test_geometry_is_restored_on_the_next_run(desktop):
    client, wid = desktop.launch(settings=KEEP_RUNNING_OFF)
    x = desktop.x
    x.resize(wid, 900, 700)
    wait_until(lambda: x.geometry(wid)[2:] == (900, 700), message="resized")
    x.move(wid, 150, 120)
    wait_until(lambda: x.geometry(wid)[:2] != (0, 0) and x.geometry(wid)[0] >= 150,
               message="moved")
    before = x.geometry(wid)
    x.close(wid)
    assert client.wait(15) == 0

    desktop.service.reset()
    client, wid = desktop.launch()
    wait_until(lambda: x.geometry(wid) == before, timeout=10,
               message="geometry %r restored (now %r)" % (before, x.geometry(wid)))
    x.close(wid)
    assert client.wait(15) == 0

    # Started hidden, the window comes out of the tray where it was.
    client = desktop.start_client("--background")
    item = desktop.tray_item(count=3)
    desktop.bus.click_menu(item, "Open brisquel")
    wid = x.wait_window(timeout=30)
    wait_until(lambda: x.geometry(wid) == before, timeout=10,
               message="geometry %r restored (now %r)" % (before, x.geometry(wid)))


@pytest.mark.wayland_only("the display that reports no window positions")
def test_size_is_restored_on_wayland_and_the_x11_position_kept(desktop):
    # The file as a run on X11 left it.
    os.makedirs(desktop.config_dir, exist_ok=True)
    with open(desktop.window_state_path, "w", encoding="utf-8") as f:
        json.dump({"main": {"width": 900, "height": 700, "x": 150, "y": 120, "prev_x": 0,
                            "prev_y": 0, "maximized": False, "visible": True,
                            "decorated": True, "fullscreen": False}}, f)
    client, wid = desktop.launch(settings=KEEP_RUNNING_OFF)
    x = desktop.x
    assert x.geometry(wid)[2:] == (900, 700)
    x.resize(wid, 1000, 760)
    wait_until(lambda: x.geometry(wid)[2:] == (1000, 760), message="resized")
    x.close(wid)
    assert client.wait(15) == 0
    with open(desktop.window_state_path, encoding="utf-8") as f:
        main = json.load(f)["main"]
    assert (main["width"], main["height"]) == (1000, 760)
    assert (main["x"], main["y"]) == (150, 120)


def test_settings_come_from_home_when_the_config_variable_is_relative(desktop):
    settings = os.path.join(desktop.home, ".config", "app.brisquel.desktop", "settings.json")
    os.makedirs(os.path.dirname(settings))
    with open(settings, "w") as f:
        f.write(KEEP_RUNNING_OFF)
    client, wid = desktop.launch(env={"XDG_CONFIG_HOME": "relative/config"})
    desktop.x.close(wid)
    assert client.wait(15) == 0


def test_site_data_survives_a_restart(desktop):
    """Cookies and local storage persist, so users stay signed in."""
    client, wid = desktop.launch(settings=KEEP_RUNNING_OFF)
    desktop.service.run("main", """
        document.cookie = "session=signed-in; max-age=86400; path=/";
        localStorage.setItem("draft", "héllo");
        return true;""")
    desktop.x.close(wid)
    assert client.wait(15) == 0
    assert os.listdir(os.path.join(desktop.data_home, "app.brisquel.desktop")), "site data kept"

    desktop.service.reset()
    client, wid = desktop.launch(settings=KEEP_RUNNING_OFF)
    kept = desktop.service.run("main", """
        return [document.cookie, localStorage.getItem("draft")];""")
    assert kept == ["session=signed-in", "héllo"]
