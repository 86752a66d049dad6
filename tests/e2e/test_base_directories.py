"""Base directory variables that are not absolute paths are invalid: neither
the client nor any library it uses (the spell checker, the engine, GLib)
writes below the directory it was started in; everything goes where the
variables' defaults point."""

import os

from harness.service import attachment_bytes
from harness.session import wait_until
from test_downloads import FINISHED, click_download, notices
from test_spelling import FIELDS, marked

RELATIVE = {
    "XDG_CONFIG_HOME": "relative/config",
    "XDG_DATA_HOME": "./relative/data",
    "XDG_CACHE_HOME": "relative/cache",
    "XDG_STATE_HOME": "relative/state",
    "XDG_RUNTIME_DIR": "relative/runtime",
}


def test_relative_base_directories_leave_the_working_directory_untouched(desktop):
    svc = desktop.service
    # A fresh, empty working directory the client could write to.
    work = os.path.join(desktop.root, "work")
    os.makedirs(work)
    desktop._give_to_user(work)
    env = dict(RELATIVE, LANGUAGE="en", G_MESSAGES_DEBUG="brisquel")
    if desktop.backend == "wayland":
        # The compositor's socket by its full path: a relative runtime
        # directory never led to it.
        env["WAYLAND_DISPLAY"] = os.path.join(desktop.runtime_dir, desktop.x.wayland_display)
    svc.set_root(body=FIELDS)
    desktop.start_stand_in_notifications()
    client, wid = desktop.launch(settings='{"keep_running": false}', env=env, cwd=work)

    # Spell checking, site data and a download: the libraries' own files.
    counts = wait_until(marked(desktop, wid), timeout=15, message="a spelling mark")
    assert counts["english"] == 0 and counts["neither"] > 0
    svc.run("main", "localStorage.setItem('draft', 'kept'); return null;")
    click_download(svc, svc.origin + "/attachment?name=a.bin&size=70000")
    (title, _), = notices(desktop, 1)
    assert title == FINISHED
    desktop.x.close(wid)
    assert client.wait(15) == 0

    assert os.listdir(work) == []
    for name in RELATIVE:
        assert "%s is ignored: \"%s\" is not an absolute path" % (name, RELATIVE[name]) \
            in client.stderr, name
    # The defaults below the home directory took their place; the runtime
    # directory's is the cache directory, as GLib's own fallback, or on
    # Wayland the directory of the socket named by its path, where the
    # engine's sandbox looks for it.
    home = desktop.home
    runtime = home + "/.cache"
    if desktop.backend == "wayland":
        runtime = os.path.dirname(env["WAYLAND_DISPLAY"])
        assert "WAYLAND_DISPLAY is ignored: \"%s\" names the socket by a path" \
            % env["WAYLAND_DISPLAY"] in client.stderr
    assert "XDG_RUNTIME_DIR is ignored: \"relative/runtime\" is not an absolute path; " \
        "%s takes its place" % runtime in client.stderr
    assert os.path.isfile(os.path.join(home, ".config", "app.brisquel.desktop",
                                       ".window-state.json"))
    assert os.listdir(os.path.join(home, ".local", "share", "app.brisquel.desktop"))
    assert os.path.isfile(os.path.join(home, ".config", "enchant", "en_US.dic"))
    with open(os.path.join(home, "Downloads", "a.bin"), "rb") as f:
        assert f.read() == attachment_bytes(70000)
