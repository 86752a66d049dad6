"""Which navigations stay in the window and which go to the desktop's
default application."""

import html
import json
import urllib.parse

from harness.session import wait_until
from harness.steps import click_element, data_document, driver_html, invoke, settle

# Links a user clicks on a service page, and the address the desktop gets.
LEAVING_LINKS = [
    ("other-site", "http://127.0.0.2:47801/elsewhere?x=1#part"),
    ("other-port", "http://127.0.0.1:47802/page?id=other-port"),
    ("other-scheme", "https://127.0.0.1:47801/page?id=other-scheme"),
    ("mail", "mailto:someone@example.org?subject=hello"),
    ("phone", "tel:+4912345678"),
    ("custom", "brisquel-e2e:thing/1"),
]

NEW_WINDOW_BUTTONS = """
<script>
  window.__opened = {};
  function tryOpen(key, address) {
    var w = address === undefined ? window.open() : window.open(address);
    window.__opened[key] = w === null ? 'null' : typeof w;
  }
</script>
<button id="open-service" onclick="tryOpen('service', '/page?id=popup-script')">open</button>
<button id="open-mail" onclick="tryOpen('mail', 'mailto:other@example.org')">mail</button>
<button id="open-empty" onclick="tryOpen('empty')">empty</button>
<button id="open-data" onclick="tryOpen('data', 'data:text/html,<p>x</p>')">data</button>
"""


def link(id_, href, target=None):
    t = ' target="%s"' % target if target else ""
    return '<a id="%s" href="%s"%s>%s</a>' % (id_, html.escape(href), t, id_)


def test_links_leave_the_window_for_the_default_application(desktop):
    svc = desktop.service
    body = "".join(link(i, h) for i, h in LEAVING_LINKS)
    body += link("new-window", "/page?id=popup", target="_blank")
    body += ('<form action="http://127.0.0.2:47801/form" method="get">'
             '<input name="q" value="x y"><button id="submit-form">send</button></form>')
    body += link("inside", "/page?id=second&q=1#top")
    body += NEW_WINDOW_BUTTONS
    svc.set_root(body=body)
    _, wid = desktop.launch()
    instance = svc.loads("main")[0]["instance"]

    for id_, address in LEAVING_LINKS:
        click_element(desktop, wid, "main", "#" + id_)
        desktop.wait_opened(address)
    # A form sent to another site, and a script sending the page away.
    click_element(desktop, wid, "main", "#submit-form")
    desktop.wait_opened("http://127.0.0.2:47801/form?q=x+y")
    svc.submit("main", "location.href = 'http://127.0.0.2:47801/scripted'; return null;")
    desktop.wait_opened("http://127.0.0.2:47801/scripted")
    # A link with a new-window target, even to the service, opens outside.
    click_element(desktop, wid, "main", "#new-window")
    desktop.wait_opened(svc.address + "page?id=popup")

    # Scripts asking for a window get none; web and mail addresses go out.
    for key, expect in [("service", svc.address + "page?id=popup-script"),
                        ("mail", "mailto:other@example.org"), ("empty", None), ("data", None)]:
        click_element(desktop, wid, "main", "#open-" + key)
        assert svc.run("main", "return window.__opened[%r] || 'not run';" % key) == "null"
        if expect:
            desktop.wait_opened(expect)
    settle()
    opened = desktop.opened()
    assert not any(a.startswith(("data:", "about:")) for a in opened), opened

    # The page stayed where it was all along, and nothing else loaded.
    assert svc.run("main", "return window.__e2e.instance;") == instance
    assert [h["page"] for h in svc.state.hellos] == ["main"]
    assert desktop.x.search() == [wid]

    # A link within the service stays in the window.
    click_element(desktop, wid, "main", "#inside")
    second = svc.wait_load("second")
    assert second["top"] and second["href"] == svc.address + "page?id=second&q=1#top"
    assert svc.address + "page?id=second&q=1#top" not in desktop.opened()
    # The window keeps its own title whatever the page's.
    assert svc.run("second", "return document.title;") == "page second"
    assert desktop.x.title(wid) == "brisquel"


def test_documents_a_page_makes_load_and_foreign_frames_go_out(desktop):
    svc = desktop.service
    base = svc.origin
    cross = svc.other_host_origin + "/page?id=frame-cross"
    svc.set_root(body="".join([
        '<iframe id="f-same" src="/page?id=frame-same"></iframe>',
        '<iframe id="f-blank" src="about:blank"></iframe>',
        '<iframe id="f-srcdoc" srcdoc="<p id=inner>srcdoc</p>"></iframe>',
        '<iframe id="f-data" src="%s"></iframe>' % html.escape(data_document("frame-data", base)),
        '<iframe id="f-cross" src="%s"></iframe>' % html.escape(cross),
    ]))
    desktop.launch()

    desktop.wait_opened(cross)
    same = svc.wait_load("frame-same")
    assert not same["top"]
    # A service page inside a frame gets no page object and asks for no
    # offers: only the top-level document does.
    assert svc.run("frame-same", "return typeof brisquelDesktop;") == "undefined"
    assert svc.run("main", "return typeof brisquelDesktop;") == "object"
    data = svc.wait_load("frame-data")
    assert not data["top"] and data["href"].startswith("data:")
    assert svc.run("main", """
        var blank = document.getElementById('f-blank').contentDocument;
        var srcdoc = document.getElementById('f-srcdoc');
        await new Promise(function (res) {
          if (srcdoc.contentDocument && srcdoc.contentDocument.getElementById('inner')) res();
          else srcdoc.addEventListener('load', res);
        });
        return [blank !== null && blank.location.href,
                srcdoc.contentDocument.getElementById('inner').textContent];
    """) == ["about:blank", "srcdoc"]

    # A blob document made by the page loads too.
    svc.run("main", """
        var f = document.createElement('iframe');
        f.src = URL.createObjectURL(new Blob([%s], {type: 'text/html'}));
        document.body.appendChild(f);
        return null;
    """ % json.dumps(driver_html("frame-blob", base)))
    blob = svc.wait_load("frame-blob")
    assert blob["href"].startswith("blob:" + base + "/")

    settle()
    assert svc.loads("frame-cross") == []
    assert desktop.opened() == [cross]
    assert len(svc.api_hits()) == 1


def test_redirects_out_of_the_service_do_not_bring_foreign_pages_in(desktop):
    svc = desktop.service
    targets = [("other-port", svc.other_port_origin + "/page?id=redirected-port"),
               ("other-host", svc.other_host_origin + "/page?id=redirected-host")]
    desktop.launch()
    desktop.tray_item()
    for name, target in targets:
        svc.submit("main", "location.href = %s; return null;"
                   % json.dumps("/redirect?to=" + urllib.parse.quote(target, safe="")))
        # Either the redirect is judged like any navigation and goes out...
        wait_until(lambda: target in desktop.opened() or svc.loads("redirected-" + name),
                   timeout=15, message="redirect to %s handled" % target)
        if target in desktop.opened():
            continue
        # ...or the foreign page that got in must not reach the client.
        page = "redirected-" + name
        assert svc.run(page, "return typeof brisquelDesktop;") == "undefined"
        res = invoke(svc, page, "unread", {"count": 9})
        assert res["ok"] is False, (page, res)
        settle()
        assert desktop.tooltip_text(desktop.tray_item()) == "brisquel"
        svc.submit(page, "history.back(); return null;")
        svc.wait_load("main", count=len(svc.loads("main")) + 1)
