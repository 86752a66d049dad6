"""Plasma's own shell around the client on KWin: KDE's tray watcher (the
status notifier module of kded5) holds the client's item and Plasma's
system tray shows it with its tooltip, Plasma's task manager shows the
unread count from the launcher entry, and Plasma's notification server
shows the client's notifications.

What the shell draws is judged from KWin's screenshots; with
BRISQUEL_E2E_SHOTS set, they are kept there for a person to look at."""

import os
import shutil
import tempfile

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

from harness.session import wait_until  # noqa: E402
from harness.steps import bridge  # noqa: E402

# What the shell needs beyond KWin, by the package that brings it.
PLASMA = {
    "/usr/bin/kded5": "kded5",
    "/usr/lib/x86_64-linux-gnu/qt5/plugins/kf5/kded/statusnotifierwatcher.so": "plasma-workspace",
    "/usr/bin/plasmashell": "plasma-workspace",
    "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd": "kactivitymanagerd",
    "/usr/share/plasma/shells/org.kde.plasma.desktop": "plasma-desktop",
    "/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms/libqwayland-generic.so": "qtwayland5",
}
MISSING = sorted({package for path, package in PLASMA.items() if not os.path.exists(path)})

pytestmark = [pytest.mark.desktops("kde", reason="Plasma's shell runs on KWin"),
              pytest.mark.skipif(bool(MISSING), reason="Plasma's shell is not installed "
                                 "(apt-get install --no-install-recommends %s)"
                                 % " ".join(MISSING)),
              pytest.mark.timeout(180)]

WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
           "org.kde.StatusNotifierWatcher")


def watcher_property(desktop, name):
    name_, path, iface = WATCHER
    return desktop.bus.call(name_, path, "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", (iface, name)), "(v)")[0]


def pid_of(desktop, bus_name):
    return desktop.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                            GLib.Variant("(s)", (bus_name,)), "(u)")[0]


class Screen:
    """Screenshots of the whole output, kept under names when asked."""

    def __init__(self, desktop):
        self.x = desktop.x
        self.scratch = tempfile.mkdtemp(prefix="brisquel-plasma-")
        self.keep = os.environ.get("BRISQUEL_E2E_SHOTS")
        self.n = 0

    def take(self, name=None):
        self.n += 1
        path = os.path.join(self.scratch, "%d.png" % self.n)
        self.x.screenshot(path)
        if name and self.keep:
            os.makedirs(self.keep, exist_ok=True)
            shutil.copy(path, os.path.join(self.keep, name + ".png"))
        return GdkPixbuf.Pixbuf.new_from_file(path)

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def columns(pixbuf, area):
    """The pixels of area (x, y, width, height), column by column, as
    bytes of n channels each."""
    x0, y0, width, height = area
    data = pixbuf.get_pixels()
    stride, n = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    return [b"".join(data[(y0 + y) * stride + (x0 + x) * n:(y0 + y) * stride + (x0 + x) * n + 3]
                     for y in range(height)) for x in range(width)]


# A change of less in every channel is the panel's translucency showing
# what moved behind it (a window's shadow), not something drawn on it.
DRAWN = 64


def changed_runs(before, after, area):
    """(first, last) layout columns of each run of columns where something
    was drawn or taken away."""
    runs, start = [], None
    old, new = columns(before, area), columns(after, area)
    for i in range(len(old) + 1):
        changed = i < len(old) and any(abs(a - b) > DRAWN for a, b in zip(old[i], new[i]))
        if changed and start is None:
            start = i
        elif not changed and start is not None:
            runs.append((area[0] + start, area[0] + i - 1))
            start = None
    return runs


def steady(screen, area, timeout=15):
    """A screenshot once the area has stopped changing (the shell animates
    what it adds)."""
    last = [screen.take()]

    def still():
        shot = screen.take()
        same = not changed_runs(last[0], shot, area)
        last[0] = shot
        return same
    wait_until(still, timeout=timeout, interval=0.5, message="the panel at rest")
    return last[0]


def test_plasma_shows_the_tray_item_the_unread_count_and_notifications(desktop):
    x = desktop.x
    svc = desktop.service
    panel = x.start_plasma(desktop)
    px, py, pw, ph = panel
    # The task manager lies in the panel's left half, the tray in its right
    # half, left of the clock.
    tasks, tray = (px, py, pw // 2, ph), (px + pw // 2, py, pw // 2, ph)
    screen = Screen(desktop)
    try:
        empty = steady(screen, (px, py, pw, ph))
        client, wid = desktop.launch()

        # KDE's own watcher holds the item, with Plasma's tray as its host.
        items = wait_until(lambda: watcher_property(desktop, "RegisteredStatusNotifierItems"),
                           timeout=30, message="an item with kded's watcher")
        assert len(items) == 1
        assert pid_of(desktop, items[0].split("/", 1)[0]) == client.proc.pid
        owner = pid_of(desktop, WATCHER[0])
        with open("/proc/%d/comm" % owner) as f:
            assert f.read().strip() == "kded5"
        assert watcher_property(desktop, "IsStatusNotifierHostRegistered")

        # The tray shows the item: the first thing new in the tray's half is
        # its icon (the clock, right of it, may have turned a minute).
        shown = steady(screen, (px, py, pw, ph))
        runs = changed_runs(empty, shown, tray)
        assert runs, "nothing new in Plasma's tray"
        first, last = runs[0]
        assert 8 <= last - first + 1 <= 48, runs
        # The task manager shows the unread count on the client's task, and
        # the tray item's tooltip says it.
        calm = steady(screen, tasks)
        assert bridge(svc, "main", "unread(7)") == {"ok": True, "value": None}
        wait_until(lambda: changed_runs(calm, screen.take(), tasks), timeout=15,
                   message="the count on the task")
        steady(screen, tasks)
        x.hover((first + last) / 2, py + ph / 2)
        wait_until(lambda: x.shell_windows("tooltip"), timeout=15,
                   message="the tray item's tooltip")
        screen.take("tray-tooltip-and-task-badge")
        x.hover(pw / 2, 300)
        wait_until(lambda: not x.shell_windows("tooltip"), timeout=15, message="tooltip gone")
        # At 0 the count goes.
        assert bridge(svc, "main", "unread(0)") == {"ok": True, "value": None}
        wait_until(lambda: not changed_runs(calm, screen.take(), tasks), timeout=15,
                   message="the task without a count")

        # Plasma's notification server shows a notification while the user
        # looks at another application.
        other = x.start_other_window("other-app")
        try:
            owid = x.wait_window("^other-app$")
            x.activate(owid)
            wait_until(lambda: x.focused(owid), message="other window focused")
            assert not x.shell_windows("notification")
            assert bridge(svc, "main", "notify('Hello', 'from brisquel')")["ok"]
            wait_until(lambda: x.shell_windows("notification"), timeout=15,
                       message="Plasma's notification popup")
            screen.take("notification")
        finally:
            other.kill()
            other.wait()
    finally:
        screen.close()
