"""The web content in the engine's sandbox: the running client's web process
sits in namespaces of its own under a seccomp filter and cannot see the
user's home; where the sandbox cannot be set up the client refuses to start,
on standard error and in a dialog, unless the user turned it off with the
engine's own switch."""

import os

import pytest

from harness.processes import status_field, web_processes
from harness.session import wait_until
from harness.steps import read_out, start_accessibility_bus

OPT_OUT = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"
START_FAILURE = 101








def namespace(pid, kind):
    return os.readlink("/proc/%d/ns/%s" % (pid, kind))


def path_without_bwrap(desktop, replacement=None):
    """The desktop's PATH with /usr/bin (and /bin, the same directory on
    Debian) replaced by a directory of links to everything in it but bwrap;
    with `replacement`, a stand-in bwrap script in its place."""
    links = os.path.join(desktop.root, "usr-bin-without-bwrap")
    os.makedirs(links, exist_ok=True)
    for name in os.listdir("/usr/bin"):
        if name != "bwrap":
            os.symlink(os.path.join("/usr/bin", name), os.path.join(links, name))
    if replacement:
        script = os.path.join(links, "bwrap")
        with open(script, "w") as f:
            f.write(replacement)
        os.chmod(script, 0o755)
    path = [p for p in desktop.base_env()["PATH"].split(":") if p not in ("/usr/bin", "/bin")]
    assert not any(os.path.exists(os.path.join(p, "bwrap")) for p in path)
    return ":".join(path + [links])


def test_the_web_process_runs_in_namespaces_of_its_own_and_cannot_see_home(desktop):
    secret = os.path.join(desktop.home, "private-notes.txt")
    with open(secret, "w") as f:
        f.write("not for web pages\n")
    client, _ = desktop.launch(settings='{\n  "keep_running": true\n}')
    cookies = os.path.join(desktop.data_home, "app.brisquel.desktop", "cookies.sqlite")
    wait_until(lambda: os.path.exists(cookies), message="the cookie store")
    ui = client.proc.pid
    web = wait_until(lambda: web_processes(client.proc.pid), timeout=20, message="a web process")
    for pid in web:
        # (The IPC namespace stays shared on X11, for the X server's shared
        # memory.)
        for kind in ("mnt", "pid", "uts", "net"):
            assert namespace(pid, kind) != namespace(ui, kind), (kind, pid)
        # bwrap as root needs no user namespace; an ordinary user's always
        # makes one (on Wayland the desktop runs as an ordinary user).
        if os.stat("/proc/%d" % ui).st_uid != 0:
            assert namespace(pid, "user") != namespace(ui, "user"), pid
        assert status_field(pid, "Seccomp") == "2", pid
        # The client sees the user's files where the web process sees
        # nothing: neither the home's own files nor the client's settings
        # and signed-in cookies. (The engine binds a few directories below
        # the home in, its caches among them, so the home's path exists.)
        for path in (secret, desktop.settings_path, cookies):
            assert os.path.exists("/proc/%d/root%s" % (ui, path)), path
            assert not os.path.exists("/proc/%d/root%s" % (pid, path)), path
    # And the page works from in there.
    assert desktop.service.run("main", "return 6 * 7") == 42


REFUSALS = [
    # (case, LANGUAGE, stand-in bwrap, window title, on standard error); the
    # languages by LANGUAGE in a UTF-8 locale every machine has
    ("no bwrap", "en", None, "brisquel can\u2019t start safely",
     "the web content sandbox cannot be set up: bubblewrap (bwrap) is not on PATH"),
    ("no bwrap", "de", None, "brisquel kann nicht sicher starten",
     "the web content sandbox cannot be set up: bubblewrap (bwrap) is not on PATH"),
    ("namespaces refused", "tr",
     "#!/bin/sh\necho 'bwrap: No permissions to creating new namespace' >&2\nexit 1\n",
     "brisquel güvenli biçimde başlatılamıyor",
     "the web content sandbox cannot be set up: the system refused the namespaces it needs "
     "(bwrap: No permissions to creating new namespace)"),
]


@pytest.mark.parametrize("case, lang, stand_in, title, said", REFUSALS,
                         ids=["%s-%s" % (r[0], r[1]) for r in REFUSALS])
def test_without_a_sandbox_the_client_refuses_to_start(desktop, case, lang, stand_in, title,
                                                        said):
    env = {"PATH": path_without_bwrap(desktop, stand_in), "LANGUAGE": lang}
    client = desktop.start_client(env=env)
    # Found by its first word, as window searches take ASCII patterns best.
    dialog = desktop.x.wait_window(name="^brisquel .", timeout=30)
    assert desktop.x.title(dialog) == title
    assert ("brisquel could not start: " + said) in client.stderr, client.stderr
    assert OPT_OUT + "=1" in client.stderr
    # Nothing of the service was started or shown behind the dialog.
    assert not web_processes(client.proc.pid)
    assert not desktop.x.search()
    assert client.running()
    if desktop.artifacts:
        shot = os.path.join(desktop.artifacts, "sandbox-refusal-%s-%s.png" % (case.replace(" ", "-"), lang))
        os.makedirs(desktop.artifacts, exist_ok=True)
        desktop.x.screenshot(shot)
    wait_until(lambda: desktop.x.focused(dialog), message="the dialog focused")
    desktop.x.key(dialog, "Return")
    assert client.wait(15) == START_FAILURE
    assert not desktop.service.loads("main")
    assert not os.path.exists(os.path.join(desktop.data_home, "app.brisquel.desktop"))


def test_the_users_switch_runs_without_the_sandbox_and_warns_once(desktop):
    client, _ = desktop.launch(env={"PATH": path_without_bwrap(desktop), OPT_OUT: "1"})
    ui = client.proc.pid
    web = wait_until(lambda: web_processes(client.proc.pid), timeout=20, message="a web process")
    assert all(namespace(pid, "mnt") == namespace(ui, "mnt") for pid in web)
    assert client.stderr.count("web content runs without the engine's sandbox") == 1, \
        client.stderr
    assert "could not start" not in client.stderr



def test_the_page_reaches_the_accessibility_bus_from_the_sandbox(desktop):
    start_accessibility_bus(desktop)
    # Text only the page's body holds, not its title, which the client's own
    # side of the view could tell too.
    desktop.service.set_root(body="<p>read out from the sandbox</p>")
    client, _ = desktop.launch(unset=("NO_AT_BRIDGE",))
    # The page's text comes from the sandboxed web process, through the
    # engine's proxy of the accessibility bus.
    wait_until(lambda: read_out(desktop, "read out from the sandbox"), timeout=60, interval=1,
               message="the page's text read out")
    assert "a11y bus" not in client.stderr, client.stderr


# A base directory no directory can be made in: the engine binds paths below
# it into the sandbox, which bwrap refuses, so GTK and the engine take the
# default below the home and the page still comes up.
@pytest.mark.parametrize("variable, where", [
    ("XDG_CONFIG_HOME", "below a file"),
    ("XDG_DATA_HOME", "below a file"),
    ("XDG_CACHE_HOME", "relative"),
])
def test_an_unusable_base_directory_still_starts_the_sandboxed_page(desktop, variable, where):
    if where == "below a file":
        blocker = os.path.join(desktop.home, "a-file")
        with open(blocker, "w") as f:
            f.write("")
        value = os.path.join(blocker, "base")
    else:
        value = "relative/base"
    client, _ = desktop.launch(env={variable: value})
    assert desktop.service.run("main", "return 6 * 7") == 42
    if where == "relative":
        # Dropped first thing at start, before the engine or GLib read it.
        said = "%s is ignored: \"%s\" is not an absolute path" % (variable, value)
    else:
        said = "%s (%s) cannot hold directories" % (variable, value)
    assert said in client.stderr, client.stderr
    assert web_processes(client.proc.pid)
