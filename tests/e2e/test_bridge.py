"""The page object on service pages, and who may call the client's
commands."""

import html

import pytest

from harness.steps import bridge, data_document, driver_html, invoke, settle


def test_service_pages_get_a_fixed_page_object_and_their_calls_go_through(desktop):
    desktop.launch()
    svc = desktop.service
    shape = svc.run("main", """
        var d = Object.getOwnPropertyDescriptor(window, 'brisquelDesktop');
        var unread = brisquelDesktop.unread;
        try { brisquelDesktop.unread = null; } catch (e) {}
        try { brisquelDesktop.extra = 1; } catch (e) {}
        try { delete window.brisquelDesktop; } catch (e) {}
        try { window.brisquelDesktop = {}; } catch (e) {}
        return {writable: d.writable, enumerable: d.enumerable, configurable: d.configurable,
                frozen: Object.isFrozen(d.value), kept: window.brisquelDesktop === d.value,
                unread: brisquelDesktop.unread === unread,
                functions: Object.keys(d.value).sort()};
    """)
    assert shape == {"writable": False, "enumerable": False, "configurable": False,
                     "frozen": True, "kept": True, "unread": True,
                     "functions": ["attention", "notify", "unread"]}

    for call in ["unread(3)", "attention()", "notify('title', 'body')"]:
        assert bridge(svc, "main", call) == {"ok": True, "value": None}, call
    assert invoke(svc, "main", "theme", {"dark": True, "background": "#000000"}) == \
        {"ok": True, "value": None}

    # Arguments that do not fit are refused before any command runs.
    for command, args in [("unread", {}), ("unread", {"count": "3"}), ("notify", {"title": 5, "body": "b"}),
                          ("notify", {"title": "t"}), ("theme", {"background": "#000"}),
                          ("update_offer", {"offer": {"version": "9.0.0"}}),
                          ("no_such_command", {})]:
        res = invoke(svc, "main", command, args)
        assert res["ok"] is False and res["error"] != "absent", (command, args, res)


def test_title_bar_commands_are_refused_to_the_site(desktop):
    _, wid = desktop.launch()
    svc = desktop.service
    for command, args in [("title_bar", {"action": "minimize"}), ("title_bar", {"action": "close"}),
                          ("title_bar_state", None)]:
        res = invoke(svc, "main", command, args)
        assert res["ok"] is False and res["error"] != "absent", (command, res)
    settle()
    assert desktop.x.search() == [wid]
    assert not desktop.x.minimised(wid)


# Documents inside a service page that are not of the service: each tries
# the page-side command call directly, since the page object is not theirs.
FOREIGN_FRAMES = ["frame-data", "frame-sandboxed"]


@pytest.mark.timeout(150)
def test_documents_of_other_origins_are_refused(desktop):
    svc = desktop.service
    base = svc.origin
    sandboxed = driver_html("frame-sandboxed", base)
    svc.set_root(body="".join([
        '<iframe src="%s"></iframe>' % html.escape(data_document("frame-data", base)),
        '<iframe sandbox="allow-scripts" srcdoc="%s"></iframe>' % html.escape(sandboxed),
    ]))
    _, wid = desktop.launch()
    item = desktop.tray_item()
    for page in FOREIGN_FRAMES:
        svc.wait_load(page)
    # Hidden, so that a notification that got through would show.
    desktop.x.close(wid)
    desktop.x.wait_no_window()

    for page in FOREIGN_FRAMES:
        assert svc.run(page, "return typeof brisquelDesktop;") == "undefined", page
        assert svc.run(page, "return location.origin;") == "null", page
        for command, args in [("unread", {"count": 9}), ("notify", {"title": "t", "body": "b"}),
                              ("attention", None)]:
            res = invoke(svc, page, command, args)
            assert res["ok"] is False, (page, command, res)

    settle()
    assert desktop.notifications() == []
    assert desktop.tooltip_text(item) == "brisquel"
    assert desktop.badges() == []
    # The same call from the service page itself does get through.
    assert bridge(svc, "main", "notify('from', 'the service')")["ok"]
    desktop.wait_notifications(1)
