"""Failures the client goes on without are still written down: a keep-running
choice that cannot be saved keeps its effect for this run and warns on
standard error."""

import os

from harness.session import wait_until


def test_an_unsaved_keep_running_choice_warns_and_still_applies(desktop):
    # The configuration directory cannot be made below a regular file, for
    # root and an ordinary user alike.
    blocker = os.path.join(desktop.home, "not-a-directory")
    with open(blocker, "w") as f:
        f.write("")
    client, wid = desktop.launch(env={"XDG_CONFIG_HOME": os.path.join(blocker, "config")})
    item = desktop.tray_item()

    desktop.bus.click_menu(item, "Keep running when the window is closed")
    wait_until(lambda: "cannot save the settings" in client.stderr,
               message="a warning about the unsaved settings")
    warning = [line for line in client.stderr.splitlines() if "cannot save the settings" in line]
    assert "brisquel-WARNING" in warning[0], warning

    # The choice holds for this run: without a file keep-running starts on,
    # so after the toggle closing the window ends the client.
    desktop.x.close(wid)
    assert client.wait(15) == 0
