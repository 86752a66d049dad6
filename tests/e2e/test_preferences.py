"""The preferences window as a user meets it: opened by Ctrl+comma, by the
page's context menu and by a second start with --preferences; a switch
turned there is in the files at once; quiet hours set before a start
hold back the site's notifications, let the unread count through, and end
on time; and a spelling language ticked there checks typing at once and
after a restart."""

import configparser
import json
import os
import shlex
import subprocess
import time

import pytest

from harness.session import BACKEND, wait_until
from harness.spelling import FIELDS, marked
from harness.steps import bridge, launcher_env, reload_page, settle, wait_focused

TITLE = "^Preferences$"


def preferences(desktop):
    return desktop.config_file("preferences.json")


def autostart_entry(desktop):
    return os.path.join(desktop.config_home, "autostart", "app.brisquel.desktop.desktop")


def focused_page(desktop, **kw):
    client, wid = desktop.launch(**kw)
    wait_focused(desktop, wid)
    wait_until(lambda: desktop.service.run("main", "return document.hasFocus();"),
               message="the page has the keyboard focus")
    return client, wid


def wait_preferences(desktop, wid=None):
    """The preferences window, focused; over the main window wid when given."""
    x = desktop.x
    window = x.wait_window(TITLE, timeout=20)
    if BACKEND == "x11" and wid is not None:
        assert x.prop(window, "WM_TRANSIENT_FOR").split()[-1] == hex(wid)
    wait_until(lambda: x.focused(window), message="the preferences focused")
    return window


def test_ctrl_comma_opens_them_and_each_change_is_saved_at_once(desktop):
    client, wid = focused_page(desktop)
    x = desktop.x
    # A page that takes Ctrl+comma keeps it.
    svc = desktop.service
    svc.run("main", "window.__commas = 0; addEventListener('keydown', function (e) {"
            " if (e.ctrlKey && e.key === ',') { e.preventDefault(); ++window.__commas; } });"
            " return null;")
    x.press(wid, "ctrl+comma")
    wait_until(lambda: svc.run("main", "return window.__commas;") == 1,
               message="the page saw Ctrl+comma")
    settle(1.5)
    assert x.search(TITLE) == []
    reload_page(svc)
    wait_until(lambda: svc.run("main", "return document.hasFocus();"),
               message="the reloaded page has the focus")

    x.press(wid, "ctrl+comma")
    window = wait_preferences(desktop, wid)
    assert preferences(desktop) is None, "opening writes nothing"

    # The keyboard starts on the first row, "Start at login"; Tab goes from
    # each row to its control and on to the next row, and Space on a row
    # works its control. Turned on, the entry written is a valid one of ours.
    x.press(window, "space")
    entry = wait_until(lambda: os.path.exists(autostart_entry(desktop)) and autostart_entry(desktop),
                       message="the autostart entry written")
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    assert "\nX-Brisquel-Written=true\n" in text
    assert '" --background\n' in text
    res = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    assert res.returncode == 0 and res.stdout == "", res.stdout + res.stderr

    # Then what notifications show (on the choice, Down picks the next), then
    # the mute switch, two rows further. The first Tab after Space on a row
    # stays on that row, as GtkListBox keeps its cursor there.
    for _ in range(4):
        x.press(window, "Tab")
    x.press(window, "Down")
    wait_until(lambda: (preferences(desktop) or {}).get("notification_content") == "sender_only",
               message="the choice saved")
    for _ in range(3):
        x.press(window, "Tab")
    x.press(window, "space")
    wait_until(lambda: preferences(desktop).get("mute_while_quiet") is True,
               message="the switch saved")
    assert "quiet_until" not in preferences(desktop)

    # Turned off again, the entry goes.
    for _ in range(6):
        x.press(window, "shift+Tab")
    x.press(window, "space")
    wait_until(lambda: not os.path.exists(autostart_entry(desktop)),
               message="the autostart entry removed")

    # Escape closes the window; the client goes on, its window still there.
    x.press(window, "Escape")
    x.wait_no_window(TITLE)
    assert client.running()
    assert x.search() == [wid]


def test_the_context_menu_and_a_second_start_open_them(desktop):
    client, wid = focused_page(desktop)
    x = desktop.x
    _, _, width, height = x.geometry(wid)
    x.click(wid, width // 2, height // 2, button=3)
    # Keys typed before the menu is up would go to the page.
    settle(2.0)
    # The client's entry is the menu's last.
    x.press(wid, "Up")
    x.press(wid, "Return")
    window = wait_preferences(desktop, wid)
    x.press(window, "Escape")
    x.wait_no_window(TITLE)

    # What the launcher's "Preferences" action runs, with the token a
    # launcher hands it, handed to the running client, which ends the
    # second start at once.
    second = desktop.start_client("--preferences", env=launcher_env(desktop))
    assert second.wait(timeout=20) == 0
    wait_preferences(desktop, wid)
    assert client.running()


@pytest.mark.timeout(150)
def test_quiet_hours_hold_back_notifications_but_not_the_unread_count(desktop):
    os.makedirs(desktop.config_dir, exist_ok=True)
    end = int(time.time()) + 30
    with open(os.path.join(desktop.config_dir, "preferences.json"), "w", encoding="utf-8") as f:
        json.dump({"quiet_until": end}, f)
    _, wid = desktop.launch()
    item = desktop.tray_item()
    svc = desktop.service
    # Not looking at the window: outside quiet hours this would notify.
    desktop.x.close(wid)
    desktop.x.wait_no_window()
    assert time.time() < end - 5, "the start took too long for the test's quiet period"
    assert bridge(svc, "main", "notify('Ada', 'held back')") == {"ok": True, "value": None}
    assert bridge(svc, "main", "unread(4)")["ok"]
    desktop.wait_tooltip(item, "brisquel: 4 unread")
    wait_until(lambda: any(b["props"].get("count") == 4 for b in desktop.badges()),
               message="the badge shows the count")

    time.sleep(max(0.0, end - time.time()) + 1)
    assert desktop.notifications() == []
    assert bridge(svc, "main", "notify('Ada', 'after the end')") == {"ok": True, "value": None}
    shown = desktop.wait_notifications(1)
    settle()
    assert [(n["summary"], n["body"]) for n in desktop.notifications()] == \
        [("Ada", "after the end")], "nothing held back comes late"
    assert shown


def test_a_first_start_with_preferences_shows_them_over_the_window_or_alone(desktop):
    client, wid = desktop.launch("--preferences")
    wait_preferences(desktop, wid)
    client.kill()
    desktop.x.wait_no_window(TITLE)

    # Beside --background only the preferences come up: the window stays in
    # the tray, as after any start in the background.
    client = desktop.start_client("--background", "--preferences")
    desktop.service.wait_load("main", timeout=40)
    wait_preferences(desktop)
    settle()
    assert desktop.x.search() == []
    assert client.running()


def test_start_at_login_starts_the_client_with_only_its_tray_icon(desktop):
    client, wid = focused_page(desktop)
    desktop.tray_item()
    desktop.x.press(wid, "ctrl+comma")
    window = wait_preferences(desktop, wid)
    desktop.x.press(window, "space")
    entry = wait_until(lambda: os.path.exists(autostart_entry(desktop)) and autostart_entry(desktop),
                       message="the autostart entry written")
    client.kill()
    desktop.x.wait_no_window()

    # The session at login runs the entry's command line.
    parsed = configparser.ConfigParser(interpolation=None, strict=True)
    parsed.optionxform = str
    parsed.read(entry, encoding="utf-8")
    argv = shlex.split(parsed["Desktop Entry"]["Exec"])
    assert argv[1:] == ["--background"]
    login = desktop.start_client(*argv[1:], binary=argv[0])
    desktop.tray_item(count=2)
    desktop.service.wait_load("main", timeout=40)
    settle()
    assert desktop.x.search() == [] and desktop.x.search(TITLE) == []
    assert login.running()


def test_a_ticked_spelling_language_checks_typing_at_once_and_after_a_restart(desktop):
    desktop.service.set_root(body=FIELDS)
    # An English reader: English alone is checked, so the German word is marked.
    client, wid = focused_page(desktop, env={"LANGUAGE": "en"})
    counts = wait_until(marked(desktop, wid), timeout=15, message="a spelling mark")
    assert counts["english"] == 0 and counts["german"] > 0

    x = desktop.x
    x.press(wid, "ctrl+comma")
    window = wait_preferences(desktop, wid)
    # From the first row over the two groups above (a row and its control
    # each; the first Tab stays on the row, as GtkListBox keeps its cursor
    # there) to the spelling group's first row, "English (United States)";
    # Down twice passes "German (Belgium)" to "German (Germany)".
    for _ in range(9):
        x.press(window, "Tab")
    for _ in range(2):
        x.press(window, "Down")
    x.press(window, "space")
    wait_until(lambda: (preferences(desktop) or {}).get("spelling_languages") ==
               ["en_US", "de_DE"], message="the two languages saved")
    x.press(window, "Escape")
    x.wait_no_window(TITLE)

    # Typed anew, the German word is right too; the word of neither language
    # and the French one stay marked. (The words are those typed before, so
    # a frame not yet repainted would show the old marks: wait for the new.)
    def both_checked():
        look = marked(desktop, wid)

        def german_right():
            counts = look()
            return counts if counts and counts["german"] == 0 else None
        counts = wait_until(german_right, timeout=15, message="the German word taken as right")
        assert counts["english"] == 0, counts
        assert counts["neither"] > 0 and counts["french"] > 0, counts

    both_checked()
    client.kill()
    x.wait_no_window()

    _, wid = desktop.launch(env={"LANGUAGE": "en"})
    both_checked()
