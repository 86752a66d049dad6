"""Reports a run whose install step was skipped (not root, no apt) to CTest
as skipped rather than passed: the package was built and linted, but not
proven on a system."""

SKIPPED = 77
_skips = []


def pytest_runtest_logreport(report):
    if report.skipped:
        _skips.append(report.nodeid)


def pytest_sessionfinish(session, exitstatus):
    if exitstatus == 0 and _skips:
        session.exitstatus = SKIPPED
