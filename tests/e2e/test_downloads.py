"""Downloads: attachments land in the user's download directory under a
free name, whole and exact, from the service's pages and from frames alike;
a download broken off, however the network breaks it, leaves nothing behind
and is never announced as finished; each outcome is a desktop
notification."""

import html
import json
import os

import pytest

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
    click_download(svc, attachment)
    notices(desktop, 1)
    click_download(svc, attachment, page="frame-data")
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

    click_download(svc, svc.origin + "/broken-download?name=half.bin&size=262144&pause=300")
    (title, body), = notices(desktop, 1)
    assert title == FAILED
    assert body.startswith("\u201chalf.bin\u201d could not be downloaded: ")
    assert len(body) > len("\u201chalf.bin\u201d could not be downloaded: ")
    # Neither the file nor a partial one, not even a hidden one.
    settle()
    assert os.listdir(downloads) == []
    assert len(desktop.stand_in_notifications()) == 1


# Ways a network breaks a download off after half of it (see
# Handler.broken_download in harness/service.py), each over HTTP/1.1 and as a
# plain HTTP/1.0 server answers. The engine itself takes an HTTP/1.0 body
# closed short of its Content-Length, and a partial answer, as finished; it
# fails the others on its own, which the client must keep as it is.
CUTS = [("close", "1.0"), ("close", "1.1"), ("reset", "1.0"), ("reset", "1.1"),
        ("chunked", "1.1"), ("range", "1.1")]


def click_download(svc, address, page="main"):
    """Clicks a link to the address in a page of the service. The script's
    answer is not awaited: on a busy machine the navigation that turns into
    the download may start before the answer is sent, and cut it off."""
    svc.submit(page, CLICK_LINK % json.dumps(address))


def broken_download(svc, name, cut, http, **extra):
    query = "name=%s&size=307200&cut=%s&http=%s" % (name, cut, http)
    query += "".join("&%s=%s" % item for item in extra.items())
    click_download(svc, svc.origin + "/broken-download?" + query)


def test_a_download_cut_short_is_never_saved_as_finished(desktop):
    svc = desktop.service
    downloads = os.path.join(desktop.home, "Downloads")
    desktop.start_stand_in_notifications()
    desktop.launch()

    names = ["%s-%s.bin" % cut for cut in CUTS]
    # One at a time: a click while the last download's answer is awaited
    # would cancel that navigation before it became a download.
    for count, (name, (cut, http)) in enumerate(zip(names, CUTS), 1):
        broken_download(svc, name, cut, http)
        got = notices(desktop, count)
    settle()
    assert len(desktop.stand_in_notifications()) == len(CUTS)
    by_name = {body.split("\u201d", 1)[0].lstrip("\u201c"): (title, body) for title, body in got}
    assert sorted(by_name) == sorted(names), got
    for name in names:
        title, body = by_name[name]
        assert title == FAILED, body
        prefix = "\u201c%s\u201d could not be downloaded: " % name
        assert body.startswith(prefix) and len(body) > len(prefix), body
    assert by_name["close-1.0.bin"][1].endswith(
        ": the connection ended before the whole file arrived")
    # Neither a file nor a partial one, not even a hidden one.
    assert os.listdir(downloads) == []


@pytest.mark.xfail(strict=True, reason="the engine takes a chunked body closed between two "
                   "chunks as whole and reports it finished; the response declares no length, "
                   "so the client has nothing to tell it from a whole one")
def test_a_chunked_download_cut_between_chunks_is_not_saved_as_finished(desktop):
    desktop.start_stand_in_notifications()
    desktop.launch()
    broken_download(desktop.service, "between.bin", "chunk-boundary", "1.1")
    (title, body), = notices(desktop, 1)
    assert title == FAILED, body


def test_a_stalled_download_is_not_announced_until_it_ends(desktop):
    svc = desktop.service
    downloads = os.path.join(desktop.home, "Downloads")
    desktop.start_stand_in_notifications()
    desktop.launch()

    broken_download(svc, "stalled.bin", "stall", "1.0", stall=90)
    svc.wait_stalled()
    # The engine sets no time limit on a download that stops sending (none
    # within 13 minutes, tried by hand): it stays in progress, unannounced,
    # under hidden partial names.
    settle(5)
    assert desktop.stand_in_notifications() == []
    assert ".stalled.bin.part" in os.listdir(downloads)
    assert [n for n in os.listdir(downloads) if not n.startswith(".")] == []

    # The service gives up and closes the connection: half is not the whole.
    svc.end_stalls()
    (title, body), = notices(desktop, 1)
    assert (title, body) == (FAILED, "\u201cstalled.bin\u201d could not be downloaded: "
                             "the connection ended before the whole file arrived")
    settle()
    assert os.listdir(downloads) == []


def test_downloads_without_a_declared_length_finish(desktop):
    svc = desktop.service
    downloads = os.path.join(desktop.home, "Downloads")
    desktop.start_stand_in_notifications()
    desktop.launch()

    for framing in ("chunked", "close"):
        click_download(svc, svc.origin + "/unsized-attachment?name=%s.bin&size=307200&framing=%s"
                       % (framing, framing))
        notices(desktop, 1 if framing == "chunked" else 2)
    got = desktop.stand_in_notifications()
    assert sorted(got) == sorted(
        (FINISHED, "\u201c%s.bin\u201d was saved in %s." % (framing, downloads))
        for framing in ("chunked", "close"))
    for framing in ("chunked", "close"):
        with open(os.path.join(downloads, framing + ".bin"), "rb") as f:
            assert f.read() == attachment_bytes(307200), framing
    assert sorted(os.listdir(downloads)) == ["chunked.bin", "close.bin"]
