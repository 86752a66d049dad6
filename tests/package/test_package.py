"""The Debian package, as a user gets it: built from a clean copy of the tree
for the local test service, checked by lintian, installed with apt-get,
started from its launcher entry on a throwaway desktop, and purged without
leaving a file of its own behind.

Environment:
  BRISQUEL_E2E_ADDRESS    the local test service's address, which the package
                          is built for (default: http://127.0.0.1:47801/)
  BRISQUEL_PACKAGE_WORK   where the copy is built (default: ./package-work);
                          emptied first, unless it holds a build of this very
                          tree for this address (build_package.py), which is
                          taken as it is
  BRISQUEL_E2E_ARTIFACTS  where a failing run leaves its logs and screenshot
"""

import configparser
import os
import re
import shlex
import shutil
import sys

import pytest

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness.service import TestService as LocalService  # noqa: E402
from harness.session import DesktopSession, wait_until  # noqa: E402

import build_package  # noqa: E402

ADDRESS = os.environ.get("BRISQUEL_E2E_ADDRESS", "http://127.0.0.1:47801/")
WORK = os.path.abspath(os.environ.get("BRISQUEL_PACKAGE_WORK", "package-work"))
ARTIFACTS = os.environ.get("BRISQUEL_E2E_ARTIFACTS", os.path.join(WORK, "artifacts"))
APP_ID = "app.brisquel.desktop"
LAUNCHER = "/usr/share/applications/%s.desktop" % APP_ID
SYSTEM_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# Files a user and the desktop expect, and one the package must not enable.
EXPECTED = [
    "/usr/bin/brisquel",
    LAUNCHER,
    "/usr/share/metainfo/%s.metainfo.xml" % APP_ID,
    "/usr/share/icons/hicolor/32x32/apps/%s.png" % APP_ID,
    "/usr/share/icons/hicolor/512x512/apps/%s.png" % APP_ID,
    "/usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
    "/usr/share/man/man1/brisquel.1.gz",
    "/usr/share/brisquel/%s.desktop" % APP_ID,
    "/usr/share/doc/brisquel/copyright",
]
NOT_ENABLED = "/etc/xdg/autostart/%s.desktop" % APP_ID
PAGE_COLOUR = "rgb(30,138,60)"


run = build_package.run


@pytest.fixture(scope="module")
def package():
    """Builds the package, or takes the build the test command made of this
    very tree beforehand; answers (path of the .deb, path of the .changes)."""
    for tool in ("dpkg-buildpackage", "dh", "fakeroot", "lintian"):
        if not shutil.which(tool):
            pytest.fail("%s is missing: scripts/deps.sh installs it" % tool)
    found = build_package.prebuilt(WORK, ADDRESS)
    if found:
        deb, changes = found
        print("\nbuilt beforehand from this tree: %s" % deb)
    else:
        deb, changes, failure = build_package.build(WORK, ADDRESS)
        if failure:
            pytest.fail(failure)
    fields = run(["dpkg-deb", "--field", deb, "Version", "Depends"], check=True).stdout
    print("\n%s: %d bytes\n%s" % (os.path.basename(deb), os.path.getsize(deb), fields))
    return deb, changes


def test_lintian_finds_nothing_to_fix(package):
    deb, changes = package
    res = run(["lintian", "--info", "--display-info", changes])
    print(res.stdout)
    tags = [line for line in res.stdout.splitlines() if re.match(r"[EWI]: ", line)]
    # Errors and warnings fail; every informational tag must be fixed or
    # overridden with its reason in debian/.
    assert res.returncode == 0 and not tags, res.stdout + res.stderr


def installed(name):
    res = run(["dpkg-query", "-W", "-f=${db:Status-Status}", name])
    return res.returncode == 0 and res.stdout == "installed"


def apt(*args):
    res = run(["apt-get", "-y", "-o", "DPkg::Lock::Timeout=600"] + list(args),
              env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    assert res.returncode == 0, "apt-get %s failed:\n%s%s" % (" ".join(args), res.stdout,
                                                              res.stderr)


def named_for_the_client():
    """Paths outside home directories whose names carry the client's name."""
    found = set()
    for base in ("/etc", "/usr/share", "/usr/lib", "/var/lib", "/var/cache"):
        for root, dirs, files in os.walk(base):
            found.update(os.path.join(root, n) for n in dirs + files if "brisquel" in n)
    return found


def launcher_command():
    """The launcher entry's Exec line as an argument list, field codes
    dropped as a launcher without files or addresses to pass would."""
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read(LAUNCHER, encoding="utf-8")
    argv = [a for a in shlex.split(entry["Desktop Entry"]["Exec"])
            if not re.fullmatch(r"%[fFuUick]", a)]
    assert argv, "empty Exec line"
    return argv


def run_from_launcher(argv):
    """Starts the launcher entry's command under Xvfb with a private session
    bus, against the local test service; answers once the window shows the
    service page."""
    service = LocalService(ADDRESS).start()
    session = DesktopSession(argv[0], service, artifacts=ARTIFACTS)
    client = None
    try:
        service.set_root(title="brisquel from its package", background=PAGE_COLOUR)
        session.start()
        # The command resolves on the session's PATH, as a launcher would.
        client, wid = session.launch(*argv[1:], settings='{"keep_running": false}')
        load = service.loads("main")[0]
        assert load["href"] == service.address and load["top"]
        assert session.x.pid(wid) == client.proc.pid
        assert session.x.title(wid) == "brisquel"
        assert service.run("main", "return document.title") == "brisquel from its package"
        # The page is what the window paints: its background fills most of it.
        shot = os.path.join(session.root, "window.png")

        def page_share():
            session.x.run("import", "-window", str(wid), shot, timeout=30)
            return float(session.x.run(
                "convert", shot, "-fuzz", "3%", "-fill", "white", "-opaque", PAGE_COLOUR,
                "-fill", "black", "+opaque", "white", "-format", "%[fx:mean]", "info:")) > 0.6
        wait_until(page_share, timeout=20, interval=0.5, message="the service page painted")
        session.x.close(wid)
        assert client.wait(20) == 0, client.stderr
    except BaseException:
        where = session.save_artifacts("package-run")
        if client is not None:
            sys.stderr.write("client stderr:\n%s\nartifacts: %s\n" % (client.stderr[-3000:], where))
        raise
    finally:
        session.close()
        service.stop()


def test_installs_runs_from_its_launcher_and_purges_clean(package):
    if os.geteuid() != 0:
        pytest.skip("installing the package needs root (CI runs as root on a throwaway "
                    "machine); built and linted only")
    if not shutil.which("apt-get"):
        pytest.skip("no apt-get on this machine: the package cannot be installed here")
    if installed("brisquel"):
        pytest.skip("brisquel is already installed here; this test installs and purges "
                    "its own build and leaves an existing installation alone")
    deb, _ = package
    before = named_for_the_client()
    try:
        apt("install", deb)
        assert installed("brisquel")
        listing = run(["dpkg", "-L", "brisquel"], check=True).stdout.split("\n")
        listing = [p for p in listing if p.startswith("/")]
        for path in EXPECTED:
            assert path in listing and os.path.isfile(path), path
        assert NOT_ENABLED not in listing and not os.path.exists(NOT_ENABLED)
        directories = {p for p in listing if os.path.isdir(p) and not os.path.islink(p)}

        assert shutil.which("brisquel", path=SYSTEM_PATH) == "/usr/bin/brisquel"
        argv = launcher_command()
        assert shutil.which(argv[0], path=SYSTEM_PATH) == "/usr/bin/brisquel", argv
        run_from_launcher(argv)
    finally:
        if run(["dpkg-query", "-W", "brisquel"]).returncode == 0:  # in any state
            apt("purge", "brisquel")

    assert not installed("brisquel")
    left = [p for p in listing if p not in directories and os.path.lexists(p)]
    assert not left, "files left after purge: %s" % left
    # A directory may stay only while it holds something else or another
    # package owns it too.
    empty = [d for d in directories if os.path.isdir(d) and not os.listdir(d)]
    unowned = [d for d in empty if run(["dpkg-query", "-S", d]).returncode != 0]
    assert not unowned, "empty directories left after purge: %s" % unowned
    # Nor anything named for the client that the installation made on its own.
    assert named_for_the_client() <= before, sorted(named_for_the_client() - before)
