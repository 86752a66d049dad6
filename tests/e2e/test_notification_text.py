"""What a notification server shows is the text the site sent, and only
that: a server that reads markup in bodies gets them escaped, one that does
not gets them as they are, and titles are never markup. What a server shows
is read here as servers read it: markup by Pango, as the desktops' own
servers do."""

import json
import os
import urllib.parse

import gi
import pytest

gi.require_version("Pango", "1.0")
from gi.repository import GLib, Pango  # noqa: E402

from harness.session import wait_until  # noqa: E402
from test_desktop import announcement, offer  # noqa: E402
from test_downloads import CLICK_LINK, FINISHED  # noqa: E402

TITLE = "<i>Ada</i> & Bob &amp; \u202eCo"
# (what, body as the site sends it)
BODIES = [
    ("tags", '<b>x</b> <a href="file:///etc/passwd">y</a> <img src="file:///etc/passwd" alt="i"/>'),
    ("entities", "&amp; &lt;b&gt; &#x202E; &nbsp; &apos;"),
    ("bare", "1 < 2 > 0 & 3 \"quoted\" 'single'"),
    ("unbalanced", "<b>never closed & <u"),
    ("control and bidirectional", "a\x01b\x7f\t\r\n\u202e\u2066fdp.exe\u2069\u200b\x1b[31m"),
    # Cut to its first 240 characters before it is escaped.
    ("long", "<&>" * 66667),
]


def displayed(record):
    """What the server shows of a body; None for markup it cannot read (a
    server that reads markup then shows nothing, or the raw text)."""
    if not record["markup"]:
        return record["body"]
    try:
        return Pango.parse_markup(record["body"], -1, "\0")[2]
    except GLib.Error:
        return None


def records(desktop, count):
    return wait_until(lambda: (lambda r: r if len(r) >= count else None)(
        desktop.stand_in_notification_records()), timeout=30,
        message="%d notifications" % count)


def send_table(desktop):
    svc = desktop.service
    calls = "".join("await brisquelDesktop.notify(%s, %s);" % (json.dumps(TITLE), json.dumps(body))
                    for _, body in BODIES)
    svc.run("main", calls + " return null;")
    # A preview cut inside an emoji: JavaScript holds the lone half.
    svc.run("main", "await brisquelDesktop.notify('x\\udc00', 'a\\ud800b \\ud83d'); return null;")


def expected_table():
    return [(TITLE, body[:240]) for _, body in BODIES] + [("x\ufffd", "a\ufffdb \ufffd")]


@pytest.mark.timeout(240)
def test_servers_show_what_the_site_sent_and_a_new_server_is_asked_what_it_reads(desktop):
    svc = desktop.service
    downloads = os.path.join(desktop.home, "Downloads")
    svc.offer(offer("1.3.0"))
    desktop.start_stand_in_notifications(markup=True)
    _, wid = desktop.launch()
    # Site notifications only while the user looks elsewhere.
    desktop.x.close(wid)
    desktop.x.wait_no_window()
    (update,) = records(desktop, 1)
    assert (update["summary"], displayed(update)) == ("brisquel", announcement("1.3.0"))

    # A file whose offered name holds markup and a right-to-left override
    # spelt as an entity: the announcement names the file as it was saved.
    name = "report <b>&amp; &#x202E;fdp.desktop"
    svc.run("main", CLICK_LINK % json.dumps(
        svc.origin + "/attachment?size=10&name=" + urllib.parse.quote(name)))
    saved = records(desktop, 2)[1]
    (file_name,) = os.listdir(downloads)
    assert (saved["summary"], displayed(saved)) == \
        (FINISHED, "\u201c%s\u201d was saved in %s." % (file_name, downloads))
    assert "&#x202E;" in file_name and "\u202e" not in displayed(saved)

    send_table(desktop)
    got = records(desktop, 2 + len(BODIES) + 1)[2:]
    assert [(r["summary"], displayed(r)) for r in got] == expected_table()
    assert all(r["markup"] for r in got)

    # The server is replaced mid-run by one that shows bodies as they are:
    # the next notifications reach it, unescaped.
    first_server = len(desktop.stand_in_notification_records())
    desktop.start_stand_in_notifications(markup=False)
    send_table(desktop)
    got = records(desktop, first_server + len(BODIES) + 1)[first_server:]
    assert [(r["summary"], r["body"]) for r in got] == expected_table()
    assert not any(r["markup"] for r in got)

    # And back to one that reads markup.
    desktop.start_stand_in_notifications(markup=True)
    svc.run("main", "await brisquelDesktop.notify('t', '<b>&</b>'); return null;")
    last = records(desktop, first_server + len(BODIES) + 2)[-1]
    assert (last["markup"], last["body"], displayed(last)) == (True, "&lt;b&gt;&amp;&lt;/b&gt;",
                                                               "<b>&</b>")
