"""Waiting for a condition, and what the desktop harnesses share: the window
waits (each finds windows by title through its own search()), and on Wayland
a resize settling and another application's window."""

import os
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def wait_until(predicate, timeout=10, interval=0.1, message="condition"):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = predicate()
        if last:
            return last
        time.sleep(interval)
    raise TimeoutError("%s not met within %ss (last: %r)" % (message, timeout, last))


class WindowWaits:
    """wait_window and wait_no_window for a harness whose search(name)
    answers the visible windows whose title matches."""

    def wait_window(self, name="^brisquel$", timeout=30):
        return wait_until(lambda: self.search(name), timeout,
                          message="a visible window named %s" % name)[0]

    def wait_no_window(self, name="^brisquel$", timeout=10):
        wait_until(lambda: not self.search(name), timeout,
                   message="no visible window named %s" % name)


class WaylandWindows(WindowWaits):
    """What the Wayland harnesses share; each has env (the clients'
    environment), user (Popen arguments for the desktop's user), view(wid)
    (a window's facts, with its "pid"), active_window() and geometry(wid).
    A window is known by its client's process id."""

    def _need(self, wid):
        v = self.view(wid)
        if v is None:
            raise LookupError("no window %d" % wid)
        return v

    def focused(self, wid):
        return self.active_window() == wid

    def pid(self, wid):
        v = self.view(wid)
        return v["pid"] if v else None

    def _settle(self, wid, quiet=0.3, timeout=5):
        """Waits until the window's size stopped changing: the compositor
        tells the size asked for at once, the size drawn once the client
        answered."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            now = self.geometry(wid)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.05)

    def start_other_window(self, name):
        """Another application's window, to take the focus from the client."""
        return subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "other_window.py"), name],
                                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                **self.user or {})
