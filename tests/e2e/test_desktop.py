"""Desktop integration: the tray icon and its menu, the unread count in the
tooltip and on the launcher, notifications, attention and update offers."""

import json
import os

import gi
import pytest

gi.require_version("Pango", "1.0")
from gi.repository import Pango  # noqa: E402

from harness.session import wait_until  # noqa: E402
from harness.steps import (APP_URI, EN_MENU, bridge, menu_labels,  # noqa: E402
                           reload_page, settle, wait_focused)

DIGEST = "ab" * 32


def offer(version, path=None, sha256=DIGEST):
    return {"version": version,
            "downloads": {"windows": {"path": "/downloads/brisquel-%s.exe" % version,
                                      "sha256": DIGEST},
                          "linux": {"path": path or "/downloads/brisquel-%s.AppImage" % version,
                                    "sha256": sha256}}}


def announcement(version):
    return ("Version %s is available. You can download it from the menu of the tray icon."
            % version)


@pytest.mark.desktops("gnome", "kde", reason="the shell's own tracking of windows to entries")
def test_the_shell_finds_the_windows_desktop_entry(desktop):
    _, wid = desktop.launch()
    assert desktop.x.desktop_entry(wid) == "app.brisquel.desktop.desktop"


def test_tray_icon_shows_the_product_and_its_menu(desktop):
    desktop.launch()
    item = desktop.tray_item()
    props = desktop.bus.item_properties(item)
    assert props["Status"] == "Active"
    assert props["Title"] == "brisquel"
    assert props["ToolTip"][2] == "brisquel"
    pixmaps = props["IconPixmap"]
    assert any(w == 32 and h == 32 and len(data) == 32 * 32 * 4 for w, h, data in pixmaps)
    entries = desktop.bus.menu(item)
    assert menu_labels(entries) == EN_MENU
    check = entries[1]
    assert check["toggle_type"] == "checkmark" and check["toggle_state"] == 1
    assert all(e["enabled"] for e in entries)


def test_unread_count_in_tooltip_and_on_the_launcher(desktop):
    desktop.launch()
    item = desktop.tray_item()
    svc = desktop.service

    def badge():
        return [(e["uri"], e["props"].get("count"), e["props"].get("count-visible"))
                for e in desktop.badges()]

    for count, tooltip, shown in [(7, "brisquel: 7 unread", True), (0, "brisquel", False),
                                  (4294967295, "brisquel: 4294967295 unread", True)]:
        seen = len(desktop.badges())
        assert bridge(svc, "main", "unread(%d)" % count) == {"ok": True, "value": None}
        desktop.wait_tooltip(item, tooltip)
        wait_until(lambda: len(desktop.badges()) > seen, message="launcher update for %d" % count)
        uri, got, visible = badge()[-1]
        assert uri == APP_URI
        assert visible is shown
        if shown:
            assert got == count

    seen = len(desktop.badges())
    for bad in ["-1", "2.5", "'3'", "4294967296", "null"]:
        res = bridge(svc, "main", "unread(%s)" % bad)
        assert res["ok"] is False and res["error"] != "absent", (bad, res)
    settle()
    assert desktop.tooltip_text(item) == "brisquel: 4294967295 unread"
    assert len(desktop.badges()) == seen


@pytest.mark.lang("fr_FR.UTF-8")
def test_french_tooltip_and_menu(desktop):
    desktop.launch()
    item = desktop.tray_item()
    assert menu_labels(desktop.bus.menu(item)) == [
        "Ouvrir brisquel", "Continuer après la fermeture de la fenêtre", "-", "Quitter"]
    assert bridge(desktop.service, "main", "unread(5)")["ok"]
    desktop.wait_tooltip(item, "brisquel : 5 non lus")


@pytest.mark.timeout(150)
def test_notifications_only_while_the_user_looks_elsewhere(desktop):
    _, wid = desktop.launch()
    svc = desktop.service
    wait_focused(desktop, wid)
    assert bridge(svc, "main", "notify('while', 'focused')") == {"ok": True, "value": None}
    settle()
    assert desktop.notifications() == []

    desktop.x.close(wid)
    desktop.x.wait_no_window()
    assert bridge(svc, "main", "notify('Ada', 'sent you a message')") == {"ok": True, "value": None}
    first = desktop.wait_notifications(1)[0]
    assert (first["app_name"], first["summary"], first["body"]) == \
        ("brisquel", "Ada", "sent you a message")
    assert first["replaces_id"] == 0 and first["actions"] == []

    # Long texts are cut by code points; an emoji is one.
    title = "\U0001F600" + "t" * 99
    body = "\U0001F642" + "b" * 299
    assert bridge(svc, "main", "notify(%s, %s)" % (json.dumps(title), json.dumps(body)))["ok"]
    cut = desktop.wait_notifications(2)[1]
    assert cut["summary"] == title[:80] and len(cut["summary"]) == 80
    assert cut["body"] == body[:240] and len(cut["body"]) == 240

    assert bridge(svc, "main", "notify('', '')")["ok"]
    assert desktop.wait_notifications(3)[2]["summary"] == ""

    svc.run("main", "for (var i = 0; i < 10; i++) await brisquelDesktop.notify('n' + i, 'same');"
            " return null;")
    burst = desktop.wait_notifications(13)[3:]
    assert [n["summary"] for n in burst] == ["n%d" % i for i in range(10)]

    # Minimised counts as not looking.
    desktop.bus.click_menu(desktop.tray_item(), "Open brisquel")
    wid = desktop.x.wait_window()
    wait_focused(desktop, wid)
    desktop.x.minimize(wid)
    desktop.x.wait_no_window()
    # mutter hands the focus on after the window is already minimised: until
    # then the user is, for the client, still looking at it.
    wait_until(lambda: not desktop.x.focused(wid), message="the focus gone from the window")
    assert bridge(svc, "main", "notify('while', 'minimised')")["ok"]
    assert desktop.wait_notifications(14)[13]["body"] == "minimised"


@pytest.mark.desktops("gnome", reason="the shell's own notification server and message tray")
def test_the_shells_message_tray_shows_title_and_body_as_written(desktop):
    _, wid = desktop.launch()
    svc = desktop.service
    desktop.x.close(wid)
    desktop.x.wait_no_window()
    body = 'sent <b>you</b> & <a href="file:///etc/passwd">a file</a> &amp; 1 < 2'
    assert bridge(svc, "main", "notify('Ad\u00e9le <i>', %s)" % json.dumps(body))["ok"]

    def shown():
        # The shell keeps the body as markup, which it shows read.
        return [(title, Pango.parse_markup(text, -1, "\0")[2])
                for title, text in desktop.x.notifications()]
    wait_until(lambda: shown() == [("Ad\u00e9le <i>", body)],
               message="the notification in the message tray (%r)" % (desktop.x.notifications(),))


@pytest.mark.per_display("X11 takes the urgency hint, Wayland an xdg-activation request")
def test_attention_marks_the_window_only_while_unfocused(desktop):
    _, wid = desktop.launch()
    svc = desktop.service
    x = desktop.x
    wait_focused(desktop, wid)
    assert bridge(svc, "main", "attention()") == {"ok": True, "value": None}
    settle()
    assert not x.urgent(wid)

    other = x.start_other_window("other-app")
    try:
        owid = x.wait_window("^other-app$")
        x.activate(owid)
        wait_until(lambda: x.focused(owid), message="other window focused")
        assert bridge(svc, "main", "attention()") == {"ok": True, "value": None}
        wait_until(lambda: x.urgent(wid), message="urgency hint set")
    finally:
        other.kill()
        other.wait()


@pytest.mark.timeout(150)
def test_update_offers_are_announced_once_and_lead_to_the_apps_page(desktop):
    svc = desktop.service
    svc.offer(offer("1.3.0"))
    _, wid = desktop.launch()
    item = desktop.tray_item()

    # Announced although the window is in front, with the body in full.
    first = desktop.wait_notifications(1)[0]
    assert (first["app_name"], first["summary"], first["body"]) == \
        ("brisquel", "brisquel", announcement("1.3.0"))
    wait_until(lambda: menu_labels(desktop.bus.menu(item))[0] == "Update to 1.3.0",
               message="update entry")
    assert menu_labels(desktop.bus.menu(item)) == ["Update to 1.3.0"] + EN_MENU

    # The same version again: nothing new.
    reload_page(svc)
    svc.wait_api_hits(2)
    settle(1.5)
    assert len(desktop.notifications()) == 1

    # A rebuilt menu shows the setting as it is stored by then.
    desktop.bus.click_menu(item, "Keep running when the window is closed")
    wait_until(lambda: os.path.exists(desktop.settings_path), message="settings written")
    svc.offer(offer("1.2.5"))
    reload_page(svc)
    second = desktop.wait_notifications(2)[1]
    assert second["body"] == announcement("1.2.5")
    wait_until(lambda: menu_labels(desktop.bus.menu(item))[0] == "Update to 1.2.5",
               message="update entry replaced")
    entries = desktop.bus.menu(item)
    assert menu_labels(entries) == ["Update to 1.2.5"] + EN_MENU
    assert entries[2]["toggle_state"] == 0

    apps = svc.address + "legal/apps"
    for times in (1, 2):
        desktop.bus.click_menu(item, "Update to 1.2.5")
        wait_until(lambda: desktop.opened().count(apps) == times, message="apps page opened")
    assert desktop.opened() == [apps, apps]
    # Nothing of it entered the window.
    assert svc.requested("/legal/apps") == []


@pytest.mark.timeout(180)
def test_answers_that_are_no_usable_offer_change_nothing(desktop):
    svc = desktop.service
    desktop.launch()
    item = desktop.tray_item()
    answers = [
        (404, json.dumps(offer("9.0.0"))), (500, json.dumps(offer("9.0.0"))), (200, "not json"), (200, "null"),
        (200, "false"), (200, "0"), (200, '""'),
        (200, json.dumps(offer("1.2.1"))), (200, json.dumps(offer("1.2.1-beta"))),
        (200, json.dumps(offer("v1.3.0"))), (200, json.dumps(offer("1.3"))),
        (200, json.dumps(offer("1.3.0", sha256="ab" * 31 + "a"))),
        (200, json.dumps(offer("1.3.0", sha256="g" * 64))),
        (200, json.dumps(offer("1.3.0", path="/downloads/../x"))),
        (200, json.dumps(offer("1.3.0", path="/download/x.AppImage"))),
        (200, json.dumps(offer("1.3.0", path="/downloads/" + "a" * 109))),
    ]
    svc.wait_api_hits(1)
    for n, (status, body) in enumerate(answers, start=2):
        svc.answer_api(status, body)
        reload_page(svc)
        svc.wait_api_hits(n)
    settle(1.5)
    assert desktop.notifications() == []
    assert menu_labels(desktop.bus.menu(item)) == EN_MENU

    # An offer with surrounding white space and an upper-case digest is good.
    svc.offer(offer(" 1.3.0-beta\n", sha256=DIGEST.upper()))
    reload_page(svc)
    assert desktop.wait_notifications(1)[0]["body"] == announcement("1.3.0-beta")


def test_keep_running_from_the_menu_decides_what_closing_does(desktop):
    client, wid = desktop.launch()
    item = desktop.tray_item()
    assert not os.path.exists(desktop.settings_path)

    def settings_bytes():
        with open(desktop.settings_path, "rb") as f:
            return f.read()

    label = "Keep running when the window is closed"
    for value in ["false", "true", "false"]:
        desktop.bus.click_menu(item, label)
        expected = ('{\n  "keep_running": %s\n}' % value).encode()
        wait_until(lambda: os.path.exists(desktop.settings_path) and settings_bytes() == expected,
                   message="settings.json with %s" % value)

    desktop.x.close(wid)
    assert client.wait(15) == 0
    assert os.path.exists(desktop.window_state_path)


def test_quit_while_hidden_ends_with_status_0(desktop):
    client, wid = desktop.launch()
    item = desktop.tray_item()
    desktop.x.close(wid)
    desktop.x.wait_no_window()
    settle(0.5)
    assert client.running()
    desktop.bus.click_menu(item, "Quit")
    assert client.wait(15) == 0
    assert os.path.exists(desktop.window_state_path)


def test_tray_comes_back_with_a_restarted_tray_host(desktop):
    desktop.launch()
    desktop.tray_item()
    assert bridge(desktop.service, "main", "unread(3)")["ok"]
    desktop.stop_tray_host()
    desktop.start_tray_host()
    item = desktop.tray_item(count=2)
    desktop.wait_tooltip(item, "brisquel: 3 unread")
    assert menu_labels(desktop.bus.menu(item)) == EN_MENU
