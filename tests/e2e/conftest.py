"""Shared fixtures of the end-to-end tests.

Environment:
  BRISQUEL_BINARY       the client under test (default: <repo>/build/brisquel)
  BRISQUEL_E2E_ADDRESS  the address the client was built for, where the test
                        service listens (default: http://127.0.0.1:47801/)
  BRISQUEL_BAD_ADDRESS_BINARY  a client built for an unusable address
  BRISQUEL_HTTPS_BINARY a client built for https://127.0.0.1:47843/
  BRISQUEL_E2E_ARTIFACTS where failing tests leave logs and a screenshot
  BRISQUEL_E2E_KEEP     keep every test's temporary directory when set
  BRISQUEL_E2E_DISPLAY  x11 (default: Xvfb and openbox), wayland (headless sway),
                        gnome (headless GNOME Shell) or kde (headless KWin)
"""

import os
import re
import signal
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness.service import TestService  # noqa: E402
from harness.session import BACKEND, DESKTOP, DesktopSession  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ADDRESS = os.environ.get("BRISQUEL_E2E_ADDRESS", "http://127.0.0.1:47801/")
BINARY = os.environ.get("BRISQUEL_BINARY", os.path.join(REPO, "build", "brisquel"))
ARTIFACTS = os.environ.get("BRISQUEL_E2E_ARTIFACTS",
                           os.path.join(os.getcwd(), "e2e-artifacts"))
DEFAULT_TIMEOUT = 120


def pytest_configure(config):
    config.addinivalue_line("markers", "timeout(seconds): this test's own time limit")
    config.addinivalue_line("markers", "lang(value): LANG of the test's desktop")
    config.addinivalue_line("markers", "screen(WxHxD): the size of the test's X screen")
    config.addinivalue_line("markers", "scale(n): the desktop's scale factor")
    config.addinivalue_line("markers", "x11_only(reason): a fact or action only X11 has")
    config.addinivalue_line("markers", "wayland_only(reason): a fact or action only Wayland has")
    config.addinivalue_line("markers", "wayland_gap(reason): a behaviour the client lacks on "
                            "Wayland so far; expected to fail there, and to be unmarked once done")
    config.addinivalue_line("markers", "not_on(*names, reason): what these desktops have no "
                            "part for")
    config.addinivalue_line("markers", "desktops(*names, reason): what only these desktops "
                            "have or do (names as BRISQUEL_E2E_DISPLAY takes them)")
    config.addinivalue_line("markers", "per_display(reason): the client's own code differs by "
                            "display here; the sanitizer build runs these on every display and "
                            "the rest on X11 only (-m per_display)")


@pytest.hookimpl(tryfirst=True)  # before -m selects
def pytest_collection_modifyitems(config, items):
    for item in items:
        # What only one display has is per display by nature.
        for only in ("wayland_only", "x11_only"):
            if item.get_closest_marker(only) and not item.get_closest_marker("per_display"):
                item.add_marker(pytest.mark.per_display(only))
        marker = item.get_closest_marker("wayland_only")
        if marker and BACKEND != "wayland":
            item.add_marker(pytest.mark.skip(reason="Wayland only: " + marker.args[0]))
        marker = item.get_closest_marker("desktops")
        if marker and DESKTOP not in marker.args:
            item.add_marker(pytest.mark.skip(reason="only on %s: %s" % (
                ", ".join(marker.args), marker.kwargs["reason"])))
        marker = item.get_closest_marker("not_on")
        if marker and DESKTOP in marker.args:
            item.add_marker(pytest.mark.skip(reason="not on %s: %s" % (
                DESKTOP, marker.kwargs["reason"])))
    _keep_this_part(config, items)
    if BACKEND != "wayland":
        return
    for item in items:
        marker = item.get_closest_marker("x11_only")
        if marker:
            item.add_marker(pytest.mark.skip(reason="X11 only: " + marker.args[0]))
        marker = item.get_closest_marker("wayland_gap")
        if marker:
            item.add_marker(pytest.mark.xfail(reason="not yet on Wayland: " + marker.args[0],
                                              strict=True))


def _keep_this_part(config, items):
    """BRISQUEL_E2E_PART=K/N keeps every Nth test from the Kth on, so N runs
    side by side share one suite; the others count as not selected."""
    part = os.environ.get("BRISQUEL_E2E_PART")
    if not part:
        return
    k, n = (int(x) for x in part.split("/"))
    if not 1 <= k <= n:
        raise pytest.UsageError("BRISQUEL_E2E_PART=%s: K/N with 1 <= K <= N" % part)
    kept = [item for i, item in enumerate(items) if i % n == k - 1]
    config.hook.pytest_deselected(items=[item for item in items if item not in kept])
    items[:] = kept


def _part_label():
    part = os.environ.get("BRISQUEL_E2E_PART")
    return " (part %s of %s)" % tuple(part.split("/")) if part else ""


def pytest_terminal_summary(terminalreporter):
    """One line a log reader finds: how many tests ran on which display."""
    stats = terminalreporter.stats
    counts = {k: len(stats.get(k, [])) for k in ("passed", "failed", "error", "xfailed",
                                                  "xpassed", "skipped")}
    line = ("e2e on %s: %d ran (%d passed, %d failed, %d errors, %d expected failures), "
            "%d skipped" % (DESKTOP + _part_label(), sum(counts.values()) - counts["skipped"], counts["passed"],
                            counts["failed"] + counts["xpassed"], counts["error"],
                            counts["xfailed"], counts["skipped"]))
    deselected = len(stats.get("deselected", []))
    if deselected:
        line += ", %d not selected" % deselected
    terminalreporter.write_line(line)
    # CTest shows no output of a test that passed; scripts/test.sh prints this.
    summary = os.environ.get("BRISQUEL_E2E_SUMMARY")
    if summary:
        with open(summary, "w", encoding="utf-8") as f:
            f.write(line + "\n")


@pytest.hookimpl(tryfirst=True, hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    rep = outcome.get_result()
    setattr(item, "rep_" + rep.when, rep)


class _TestTimeout(BaseException):
    pass


@pytest.fixture(autouse=True)
def _time_limit(request):
    """Each test has its own time limit; a hung client fails the test, not
    the whole run."""
    marker = request.node.get_closest_marker("timeout")
    seconds = int(marker.args[0]) if marker else DEFAULT_TIMEOUT

    def expire(signum, frame):
        raise _TestTimeout("test exceeded its %ds limit" % seconds)

    old = signal.signal(signal.SIGALRM, expire)
    signal.alarm(seconds)
    yield
    signal.alarm(0)
    signal.signal(signal.SIGALRM, old)


@pytest.fixture(scope="session")
def client_binary():
    if not os.access(BINARY, os.X_OK):
        pytest.fail("no client binary at %s: build it, or set BRISQUEL_BINARY" % BINARY)
    return BINARY


@pytest.fixture(scope="session")
def _service_running():
    svc = TestService(ADDRESS).start()
    yield svc
    svc.stop()


@pytest.fixture
def service(_service_running):
    _service_running.reset()
    yield _service_running
    _service_running.reset()


def _session(request, service, client_binary, lang):
    screen = request.node.get_closest_marker("screen")
    scale = request.node.get_closest_marker("scale")
    sess = DesktopSession(client_binary, service, lang=lang, artifacts=ARTIFACTS,
                          keep=bool(os.environ.get("BRISQUEL_E2E_KEEP")),
                          scale=scale.args[0] if scale else 1,
                          **({"screen": screen.args[0]} if screen else {}))
    try:
        sess.start()
    except BaseException:
        sess.save_artifacts(re.sub(r"[^\w.-]+", "_", request.node.nodeid) + "-setup")
        sess.close()
        raise
    return sess


@pytest.fixture
def desktop(request, service, client_binary):
    marker = request.node.get_closest_marker("lang")
    lang = marker.args[0] if marker else "C.UTF-8"
    sess = _session(request, service, client_binary, lang)
    yield sess
    rep = getattr(request.node, "rep_call", None)
    try:
        if rep is None or rep.failed:
            where = sess.save_artifacts(re.sub(r"[^\w.-]+", "_", request.node.nodeid))
            if where:
                sys.stderr.write("\nartifacts of %s: %s\n" % (request.node.nodeid, where))
                for c in sess.clients:
                    sys.stderr.write("--- client %d stderr ---\n%s\n"
                                     % (c.name, c.stderr[-3000:]))
    finally:
        # Whatever the artifacts did, the desktop goes: a left-over one
        # would load the machine for every later test.
        sess.close()
