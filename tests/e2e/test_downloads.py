"""Downloads: attachments land in the user's download directory under a
free name, whole and exact, from the service's pages and from frames alike;
a download broken off leaves nothing behind; each outcome is a desktop
notification."""

import html
import json
import os

from harness.service import attachment_bytes
from harness.session import wait_until
from harness.steps import data_document, settle

FINISHED = "Download finished"
FAILED = "Download failed"

# Clicks a link to the address the way a user's click on an attachment link
# does, once the script has answered: the navigation that turns into the
# download may cut off the answer's request.
CLICK_LINK = ("var a = document.createElement('a'); a.href = %s; a.textContent = 'file';"
              "document.body.appendChild(a); setTimeout(function () { a.click(); }, 0);"
              "return null;")


def notices(desktop, count, timeout=30):
    return wait_until(lambda: (lambda n: n if len(n) >= count else None)(
        desktop.stand_in_notifications()), timeout=timeout,
        message="%d notifications" % count)


def test_an_attachment_saved_twice_keeps_both_files_whole(desktop):
    svc = desktop.service
    # The desktop's own choice of download directory, as xdg-user-dirs
    # writes it.
    incoming = os.path.join(desktop.home, "Incoming")
    with open(os.path.join(desktop.config_home, "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Incoming"\n')
    size = 300001
    attachment = svc.origin + "/attachment?name=report.pdf&size=%d" % size
    svc.set_root(body='<iframe src="%s"></iframe>'
                 % html.escape(data_document("frame-data", svc.origin)))
    desktop.start_stand_in_notifications()
    desktop.launch()
    svc.wait_load("frame-data")

    # Once from the service's page, once from a frame of another origin.
    svc.run("main", CLICK_LINK % json.dumps(attachment))
    notices(desktop, 1)
    svc.run("frame-data", CLICK_LINK % json.dumps(attachment))
    got = notices(desktop, 2)

    assert sorted(os.listdir(incoming)) == ["report (1).pdf", "report.pdf"]
    for name in ("report.pdf", "report (1).pdf"):
        with open(os.path.join(incoming, name), "rb") as f:
            assert f.read() == attachment_bytes(size), name
    assert got == [(FINISHED, "\u201creport.pdf\u201d was saved in %s." % incoming),
                   (FINISHED, "\u201creport (1).pdf\u201d was saved in %s." % incoming)]
    # Saved, never handed on to be opened.
    settle()
    assert desktop.opened() == []
    assert not os.path.exists(os.path.join(desktop.home, "Downloads"))


def test_a_download_broken_off_leaves_no_file(desktop):
    svc = desktop.service
    downloads = os.path.join(desktop.home, "Downloads")
    desktop.start_stand_in_notifications()
    desktop.launch()

    svc.run("main", CLICK_LINK % json.dumps(
        svc.origin + "/broken-download?name=half.bin&size=262144&pause=300"))
    (title, body), = notices(desktop, 1)
    assert title == FAILED
    assert body.startswith("\u201chalf.bin\u201d could not be downloaded: ")
    assert len(body) > len("\u201chalf.bin\u201d could not be downloaded: ")
    # Neither the file nor a partial one, not even a hidden one.
    settle()
    assert os.listdir(downloads) == []
    assert len(desktop.stand_in_notifications()) == 1
