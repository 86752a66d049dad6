"""Waiting for a condition, and the window waits the X11 and sway harnesses
share: both find windows by title through their own search()."""

import time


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
