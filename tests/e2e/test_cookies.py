"""Cookies: the service's own stay across restarts, while a resource of
another site loaded by the service's page neither stores a cookie nor gets
one sent."""

import http.server
import json
import os
import sqlite3
import threading

import pytest

from harness.session import wait_until


class _ForeignSite(http.server.BaseHTTPRequestHandler):
    """Another site: /set answers with cookies, every request is recorded
    with the cookies it carried."""
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # noqa: N802
        pass

    def do_GET(self):  # noqa: N802
        with self.server.lock:
            self.server.seen.append((self.path.split("?")[0], self.headers.get("Cookie")))
        headers = [("Access-Control-Allow-Origin", self.headers.get("Origin") or "*"),
                   ("Access-Control-Allow-Credentials", "true"),
                   ("Cache-Control", "no-store"), ("Content-Length", "2"),
                   ("Content-Type", "text/plain")]
        if self.path.startswith("/set"):
            headers += [("Set-Cookie", "tp=1; Max-Age=3600; Path=/"),
                        ("Set-Cookie", "tpnone=1; Max-Age=3600; Path=/; SameSite=None")]
        self.send_response(200)
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(b"0;")


@pytest.fixture
def foreign_site():
    srv = http.server.ThreadingHTTPServer(("127.0.0.2", 0), _ForeignSite)
    srv.lock = threading.Lock()
    srv.seen = []
    t = threading.Thread(target=srv.serve_forever, daemon=True)
    t.start()
    yield srv
    srv.shutdown()
    srv.server_close()


# Sets the foreign cookies three ways a page can (a credentialed fetch, an
# image, a script), then asks the same site again each way.
LOADS = """
var site = %s;
async function image(path) {
  await new Promise(function (done) {
    var i = new Image(); i.onload = i.onerror = done; i.src = site + path;
  });
}
async function script(path) {
  await new Promise(function (done) {
    var s = document.createElement('script'); s.onload = s.onerror = done; s.src = site + path;
    document.head.appendChild(s);
  });
}
await fetch(site + '/set-fetch', {credentials: 'include', cache: 'no-store'});
await image('/set-image');
await script('/set-script');
await fetch(site + '/check-fetch', {credentials: 'include', cache: 'no-store'});
await image('/check-image');
await script('/check-script');
document.cookie = 'fp=1; max-age=3600; path=/';
return document.cookie;
"""


def stored_hosts(desktop):
    path = os.path.join(desktop.data_home, "app.brisquel.desktop", "cookies.sqlite")
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        return sorted(row[0] for row in db.execute("SELECT host FROM moz_cookies"))


def test_the_services_cookies_persist_and_other_sites_get_none(desktop, foreign_site):
    svc = desktop.service
    client, _ = desktop.launch()
    site = "http://127.0.0.2:%d" % foreign_site.server_address[1]
    assert svc.run("main", LOADS % json.dumps(site), timeout=30) == "fp=1"
    seen = list(foreign_site.seen)
    # Every load reached the other site, and none carried a cookie back.
    assert [path for path, _ in seen] == ["/set-fetch", "/set-image", "/set-script",
                                          "/check-fetch", "/check-image", "/check-script"]
    assert [cookie for _, cookie in seen] == [None] * 6, seen
    wait_until(lambda: stored_hosts(desktop) == ["127.0.0.1"],
               message="only the service's cookie stored (%r)" % stored_hosts(desktop))

    client.kill()
    desktop.launch()
    assert svc.run("main", "return document.cookie") == "fp=1"
    assert stored_hosts(desktop) == ["127.0.0.1"]
