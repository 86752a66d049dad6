"""The desktop's dark style: a stand-in settings portal (python-dbusmock)
turns the page's prefers-color-scheme dark and back to light, live."""

from gi.repository import GLib

from harness.session import PYTHON, wait_until

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
MOCK = "org.freedesktop.DBus.Mock"

DARK = "return matchMedia('(prefers-color-scheme: dark)').matches;"


def start_portal(desktop, scheme, read_one=True):
    """A settings portal that answers the colour scheme `scheme` (0 none,
    1 dark, 2 light); without ReadOne, only the older Read, which wraps the
    value twice."""
    desktop._popen([PYTHON, "-m", "dbusmock", PORTAL, PORTAL_PATH, SETTINGS],
                   log="portal.log")
    wait_until(lambda: desktop.bus.has_owner(PORTAL), timeout=15, message="portal on the bus")
    if read_one:
        method, code = "ReadOne", "ret = dbus.UInt32(%d, variant_level=1)" % scheme
    else:
        method, code = "Read", "ret = dbus.UInt32(%d, variant_level=2)" % scheme
    desktop.bus.call(PORTAL, PORTAL_PATH, MOCK, "AddMethod",
                     GLib.Variant("(sssss)", (SETTINGS, method, "ss", "v", code)))


def change_scheme(desktop, scheme):
    desktop.bus.call(PORTAL, PORTAL_PATH, MOCK, "EmitSignal", GLib.Variant(
        "(sssav)", (SETTINGS, "SettingChanged", "ssv", [
            GLib.Variant("s", "org.freedesktop.appearance"),
            GLib.Variant("s", "color-scheme"),
            GLib.Variant("v", GLib.Variant("u", scheme))])))


def page_dark(desktop):
    return desktop.service.run("main", DARK)


def test_the_portal_turns_the_page_dark_and_back_live(desktop):
    start_portal(desktop, 1)
    desktop.launch()
    wait_until(lambda: page_dark(desktop), message="dark from the start")
    change_scheme(desktop, 2)
    wait_until(lambda: not page_dark(desktop), message="light after the change")
    # Another setting of the namespace changes nothing.
    desktop.bus.call(PORTAL, PORTAL_PATH, MOCK, "EmitSignal", GLib.Variant(
        "(sssav)", (SETTINGS, "SettingChanged", "ssv", [
            GLib.Variant("s", "org.freedesktop.appearance"),
            GLib.Variant("s", "accent-color"),
            GLib.Variant("v", GLib.Variant("u", 1))])))
    change_scheme(desktop, 1)
    wait_until(lambda: page_dark(desktop), message="dark again")
    # No preference gives GTK's own, light here.
    change_scheme(desktop, 0)
    wait_until(lambda: not page_dark(desktop), message="GTK's own style")


def test_an_older_portal_answers_through_read(desktop):
    start_portal(desktop, 1, read_one=False)
    desktop.launch()
    wait_until(lambda: page_dark(desktop), message="dark through Read")


def test_without_a_portal_the_page_stays_light(desktop):
    desktop.launch()
    assert not page_dark(desktop)
