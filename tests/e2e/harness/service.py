"""The local test service: the site that the client under test is built for.

Its pages carry no test hook of the client. Each page runs a small driver
that long-polls the service for its next script (GET /next?page=<id>), runs
it and posts the outcome back (POST /result). A test thus acts as the user
and as the site would, through the same page the client shows.

One server object listens on several addresses (the service origin and the
foreign origins) and keeps one shared state, reset before every test.
"""

import http.server
import json
import socket
import socketserver
import struct
import threading
import time
import urllib.parse

DRIVER_JS = r"""
(function () {
  var page = %(page)s;
  var base = %(base)s;
  var instance = Math.random().toString(36).slice(2) + Date.now().toString(36);
  window.__e2e = { page: page, instance: instance, loadedAt: Date.now(), counter: 0 };
  function post(path, body) {
    return fetch(base + path, { method: 'POST', body: JSON.stringify(body), cache: 'no-store' });
  }
  window.__e2e.rect = function (selector) {
    var el = document.querySelector(selector);
    if (!el) throw new Error('no element ' + selector);
    el.scrollIntoView({ block: 'center' });
    var r = el.getBoundingClientRect();
    var dpr = window.devicePixelRatio || 1;
    return { x: Math.round((r.left + r.width / 2) * dpr), y: Math.round((r.top + r.height / 2) * dpr) };
  };
  // Settles a promise into a plain record, so rejections come back as data.
  window.__e2e.settle = function (promise) {
    return Promise.resolve(promise).then(
      function (v) { return { ok: true, value: v === undefined ? null : v }; },
      function (e) { return { ok: false, error: String(e && e.message !== undefined ? e.message : e) }; });
  };
  function run(code) {
    var fn = new Function('return (async function () {\n' + code + '\n})();');
    return fn();
  }
  // The last job this document received: the service hands a job out again
  // only when its poll was cut before the job arrived.
  var got = 0;
  async function loop() {
    for (;;) {
      var job = null;
      try {
        var r = await fetch(base + '/next?page=' + encodeURIComponent(page) + '&instance=' + instance +
                            '&got=' + got, { cache: 'no-store' });
        if (r.status === 200) { job = await r.json(); got = job.seq; }
      } catch (e) {
        await new Promise(function (res) { setTimeout(res, 300); });
        continue;
      }
      if (!job) continue;
      var out;
      try {
        var v = await run(job.code);
        out = { ok: true, value: v === undefined ? null : v };
      } catch (e) {
        out = { ok: false, error: String(e && e.message !== undefined ? e.message : e) };
      }
      out.page = page; out.seq = job.seq; out.instance = instance;
      try { await post('/result', out); } catch (e) { }
    }
  }
  post('/hello', { page: page, instance: instance, href: location.href, origin: location.origin,
                   top: window === window.top }).catch(function () {});
  loop();
})();
"""


def attachment_bytes(size):
    """The bytes /attachment and /broken-download serve: a pattern with no
    period shorter than 251 bytes, so a lost or repeated block shows."""
    return bytes((i * 7 + i // 251) % 256 for i in range(size))


def content_disposition(name):
    """An attachment header naming the file; a name beyond ASCII also goes in
    the RFC 6266 filename* form."""
    ascii_name = name.encode("ascii", "replace").decode("ascii").replace('"', "_")
    value = 'attachment; filename="%s"' % ascii_name
    if ascii_name != name:
        value += "; filename*=UTF-8''" + urllib.parse.quote(name, safe="")
    return value


def driver_script(page, base):
    return DRIVER_JS % {"page": json.dumps(page), "base": json.dumps(base)}


def driver_tag(page, base):
    return "<script>" + driver_script(page, base) + "</script>"


PAGE_TEMPLATE = """<!doctype html>
<html%(root_attrs)s>
<head>
<meta charset="utf-8">
<title>%(title)s</title>
<style>
  :root { --background: %(background)s; }
  html, body { margin: 0; padding: 0; }
  body { font: 16px sans-serif; background: var(--background, #fff); }
  a, button { display: inline-block; margin: 6px; padding: 6px; font-size: 16px; }
  iframe { width: 200px; height: 80px; border: 1px solid #888; }
</style>
%(driver)s
</head>
<body>
<h1>%(title)s</h1>
<p>page %(page_html)s</p>
%(body)s
</body>
</html>
"""


class PageError(AssertionError):
    """A page script threw or its promise rejected."""


class ServiceState:
    def __init__(self):
        self.cond = threading.Condition()
        self.reset()

    def reset(self):
        with self.cond:
            self.jobs = {}  # page -> list of (seq, code)
            # (page, instance) -> the job last handed to that document, and
            # the number of its newest long-poll (see next_job).
            self.handed = {}
            self.polls = {}
            self.results = {}  # (page, seq) -> record
            self.hellos = []  # records of page loads, in order
            self.api_hits = []  # (host, path, time)
            self.requests = []  # (host, path) of every request
            self.seq = 0
            # What /api/desktop answers: (status, content type, body bytes).
            self.api_answer = (404, "text/plain", b"no offer")
            # Extra markup for the root page of the service origin.
            self.root = {"title": "service home", "dark": False, "background": "", "body": ""}
            # Statuses the service's pages (/ and /page) answer with before
            # they answer normally again, one per request; a None entry
            # repeats until switched off. Like a deploy answering 502.
            self.page_failures = []
            self.failed_page_requests = []  # (path, status, time) of each one served
            # Stalled downloads wait on this; a new test lets the last
            # test's go.
            if hasattr(self, "stall_end"):
                self.stall_end.set()
            self.stall_end = threading.Event()
            self.stalled = 0  # downloads that have sent their half and stalled
            self.cond.notify_all()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "e2e-service"

    def log_message(self, fmt, *args):  # noqa: N802 - keep test output quiet
        pass

    @property
    def state(self):
        return self.server.state

    @property
    def base(self):
        return "http://%s:%d" % (self.server.server_address[0], self.server.server_address[1])

    def send(self, status, body=b"", ctype="text/html; charset=utf-8", headers=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        # data: and sandboxed documents have an opaque origin; they talk to
        # the driver endpoints across origins.
        self.send_header("Access-Control-Allow-Origin", "*")
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_OPTIONS(self):  # noqa: N802
        self.send(204, b"", headers={"Access-Control-Allow-Methods": "GET, POST",
                                     "Access-Control-Allow-Headers": "*"})

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def do_POST(self):  # noqa: N802
        url = urllib.parse.urlsplit(self.path)
        body = self.read_body()
        with self.state.cond:
            self.state.requests.append((self.base, url.path))
        if url.path == "/result":
            rec = json.loads(body)
            with self.state.cond:
                self.state.results[(rec["page"], rec["seq"])] = rec
                self.state.cond.notify_all()
            return self.send(204)
        if url.path == "/hello":
            rec = json.loads(body)
            rec["server"] = self.base
            rec["time"] = time.monotonic()
            with self.state.cond:
                self.state.hellos.append(rec)
                self.state.cond.notify_all()
            return self.send(204)
        self.send(404, "not found")

    def do_HEAD(self):  # noqa: N802
        self.do_GET()

    def do_GET(self):  # noqa: N802
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        st = self.state
        with st.cond:
            st.requests.append((self.base, url.path))
        if url.path == "/next":
            return self.next_job(q.get("page", ""), q.get("instance", ""), q.get("got", ""))
        if url.path == "/api/desktop":
            with st.cond:
                st.api_hits.append((self.base, url.path, time.monotonic()))
                st.cond.notify_all()
                status, ctype, body = st.api_answer
            return self.send(status, body, ctype)
        if url.path in ("/", "/page"):
            failure = self.page_failure(url.path)
            if failure is not None:
                return self.send(failure, "<!doctype html><title>%d</title><p>bad gateway</p>"
                                 % failure)
        if url.path == "/":
            with st.cond:
                root = dict(st.root)
            return self.page("main", root)
        if url.path == "/page":
            return self.page(q.get("id", "page"), {
                "title": q.get("title", "page " + q.get("id", "")),
                "dark": q.get("dark") == "1",
                "background": q.get("background", ""),
                "body": "",
            })
        if url.path == "/legal/apps":
            return self.send(200, "<!doctype html><title>apps</title><p>apps</p>")
        if url.path == "/redirect":
            return self.send(302, "", headers={"Location": q.get("to", "/")})
        if url.path == "/blank":
            return self.send(200, "<!doctype html><title>blank</title><p>no driver</p>")
        if url.path == "/attachment":
            # ?name=<file name>&size=<bytes>: a complete download.
            size = int(q.get("size", "65536"))
            return self.send(200, attachment_bytes(size), "application/octet-stream", headers={
                "Content-Disposition": content_disposition(q.get("name", "attachment.bin"))})
        if url.path == "/broken-download":
            return self.broken_download(q)
        if url.path == "/unsized-attachment":
            return self.unsized_attachment(q)
        return self.send(404, "<!doctype html><title>not found</title>")

    def broken_download(self, q):
        """An attachment of ?size= bytes broken off the way networks break
        one, after half of it, as ?cut= says:
          close           Content-Length declares it all; the connection is
                          closed (FIN) after ?pause= milliseconds
          reset           the same, but the connection is reset (RST)
          stall           the same, but the service then sends nothing more
                          for ?stall= seconds (or until the next test) before
                          closing
          chunked         no Content-Length; the connection is closed in the
                          middle of a chunk
          chunk-boundary  no Content-Length; the connection is closed after a
                          whole chunk, before the terminating one
          range           a complete 206 answer whose Content-Range covers
                          only the first half of the declared total
        ?http=1.0 answers as HTTP/1.0, as a plain http.server does."""
        size = int(q.get("size", "262144"))
        cut = q.get("cut", "close")
        chunked = cut in ("chunked", "chunk-boundary")
        body = attachment_bytes(size)[: size // 2]
        self.close_connection = True
        if q.get("http") == "1.0" and not chunked:
            self.protocol_version = "HTTP/1.0"
        self.send_response(206 if cut == "range" else 200)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif cut == "range":
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Content-Range", "bytes 0-%d/%d" % (len(body) - 1, size))
        else:
            self.send_header("Content-Length", str(size))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Disposition",
                         content_disposition(q.get("name", "broken.bin")))
        self.end_headers()
        if self.command == "HEAD":
            return
        try:
            if cut == "chunk-boundary":
                for i in range(0, len(body), 16384):
                    block = body[i:i + 16384]
                    self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
            elif cut == "chunked":
                # One chunk of the whole size, of which half is sent.
                self.wfile.write(b"%x\r\n" % size + body)
            else:
                self.wfile.write(body)
            self.wfile.flush()
            if cut == "stall":
                with self.state.cond:
                    self.state.stalled += 1
                    self.state.cond.notify_all()
                self.state.stall_end.wait(float(q.get("stall", "60")))
            time.sleep(int(q.get("pause", "0")) / 1000)
            if cut == "reset":
                # A zero linger time turns close into a reset.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
                self.connection.close()
            else:
                self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def unsized_attachment(self, q):
        """A complete attachment without Content-Length: chunked, or (with
        ?framing=close) ended by closing the connection."""
        body = attachment_bytes(int(q.get("size", "65536")))
        chunked = q.get("framing", "chunked") == "chunked"
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Disposition",
                         content_disposition(q.get("name", "unsized.bin")))
        self.end_headers()
        if self.command == "HEAD":
            return
        if chunked:
            for i in range(0, len(body), 16384):
                block = body[i:i + 16384]
                self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)

    def page_failure(self, path):
        """The status a failing page answers with now, or None."""
        st = self.state
        with st.cond:
            if not st.page_failures:
                return None
            head = st.page_failures[0]
            if isinstance(head, tuple):  # (status, None): until switched off
                status = head[0]
            else:
                status = st.page_failures.pop(0)
            st.failed_page_requests.append((path, status, time.monotonic()))
            st.cond.notify_all()
            return status

    def page(self, page_id, opts):
        attrs = ' class="theme-dark"' if opts.get("dark") else ""
        background = opts.get("background") or ""
        html = PAGE_TEMPLATE % {
            "root_attrs": attrs,
            "title": opts.get("title") or "page",
            "background": background if background else "initial",
            "driver": driver_tag(page_id, self.base),
            "page_html": page_id.replace("<", ""),
            "body": opts.get("body", ""),
        }
        self.send(200, html)

    def next_job(self, page, instance, got=""):
        """A document polls once at a time, so a new poll means its earlier
        one is over. That one may have been cut by the engine (a navigation
        of the top document stops the subresource loads of the old one,
        frames' included) after the job was written to it: a job handed out
        that the document says it never received (`got`, the last job it
        did) comes back first, and the poll cut waits no more. A job that
        arrived is never run twice, though its result may be lost to the
        navigation it started."""
        st = self.state
        key = (page, instance)
        deadline = time.monotonic() + 15
        with st.cond:
            ticket = st.polls[key] = st.polls.get(key, 0) + 1
            handed = st.handed.pop(key, None)
            if handed and str(handed[0]) != got and (page, handed[0]) not in st.results:
                st.jobs.setdefault(page, []).insert(0, handed)
            st.cond.notify_all()
            while True:
                if st.polls.get(key) != ticket:
                    return self.send(204)
                queue = st.jobs.get(page)
                # Only the newest document of a page takes jobs: an older one
                # may be gone already, and its job would be lost with it.
                known = [h["instance"] for h in st.hellos if h["page"] == page]
                stale = instance in known and instance != known[-1]
                if queue and not stale:
                    seq, code = queue.pop(0)
                    st.handed[key] = (seq, code)
                    break
                left = deadline - time.monotonic()
                if left <= 0:
                    return self.send(204)
                st.cond.wait(left)
        try:
            self.send(200, json.dumps({"seq": seq, "code": code}), "application/json")
        except OSError:
            # The page went away while its job was in flight: hand the job
            # to the next document of that page.
            with st.cond:
                if st.handed.get(key) == (seq, code):
                    del st.handed[key]
                st.jobs.setdefault(page, []).insert(0, (seq, code))
                st.cond.notify_all()


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Pages that go away drop their pending long-polls: not an error.
        pass


class TestService:
    """The service origin and its foreign neighbours, one shared state."""

    def __init__(self, address="http://127.0.0.1:47801/"):
        parts = urllib.parse.urlsplit(address)
        self.host = parts.hostname
        self.port = parts.port or 80
        self.address = "http://%s:%d/" % (self.host, self.port)
        self.origin = "http://%s:%d" % (self.host, self.port)
        # Same host on another port, another host on the same port.
        self.other_port_origin = "http://%s:%d" % (self.host, self.port + 1)
        self.other_host_origin = "http://127.0.0.2:%d" % self.port
        self.state = ServiceState()
        self.servers = []
        self.threads = []

    def start(self):
        for host, port in [(self.host, self.port), (self.host, self.port + 1),
                           ("127.0.0.2", self.port)]:
            srv = _Server((host, port), Handler)
            srv.state = self.state
            t = threading.Thread(target=srv.serve_forever, daemon=True)
            t.start()
            self.servers.append(srv)
            self.threads.append(t)
        return self

    def stop(self):
        for srv in self.servers:
            if srv is not None:
                srv.shutdown()
                srv.server_close()

    def reset(self):
        self.state.reset()
        self.listen_again()

    # --- outages of the service origin ------------------------------------------------

    def stop_listening(self):
        """Closes the service origin's port: connections are refused until
        listen_again(). The foreign origins keep listening."""
        srv = self.servers[0]
        if srv is None:
            return
        self.servers[0] = None
        srv.shutdown()
        srv.server_close()

    def listen_again(self):
        if self.servers and self.servers[0] is None:
            srv = _Server((self.host, self.port), Handler)
            srv.state = self.state
            t = threading.Thread(target=srv.serve_forever, daemon=True)
            t.start()
            self.servers[0] = srv
            self.threads[0] = t

    def fail_pages(self, status=502, count=None):
        """The service's pages answer `status`: for the next `count` page
        requests, or, without a count, until recover_pages()."""
        with self.state.cond:
            if count is None:
                self.state.page_failures = [(status, None)]
            else:
                self.state.page_failures = [status] * count

    def recover_pages(self):
        with self.state.cond:
            self.state.page_failures = []

    def wait_stalled(self, count=1, timeout=30):
        """Waits until count downloads have sent their half and stalled."""
        deadline = time.monotonic() + timeout
        with self.state.cond:
            while self.state.stalled < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("%d downloads stalled, waited for %d"
                                       % (self.state.stalled, count))
                self.state.cond.wait(left)

    def end_stalls(self):
        """Lets stalled downloads close their connections."""
        self.state.stall_end.set()

    def failed_page_requests(self):
        with self.state.cond:
            return list(self.state.failed_page_requests)

    # --- what the site answers -------------------------------------------------------

    def set_root(self, **kw):
        with self.state.cond:
            self.state.root.update(kw)

    def offer(self, offer):
        """Answer /api/desktop with this JSON value."""
        with self.state.cond:
            self.state.api_answer = (200, "application/json", json.dumps(offer).encode())

    def answer_api(self, status, body, ctype="application/json"):
        with self.state.cond:
            self.state.api_answer = (status, ctype, body.encode() if isinstance(body, str) else body)

    # --- the script channel -----------------------------------------------------------

    def submit(self, page, code):
        with self.state.cond:
            self.state.seq += 1
            seq = self.state.seq
            self.state.jobs.setdefault(page, []).append((seq, code))
            self.state.cond.notify_all()
        return seq

    def result(self, page, seq, timeout=30):
        deadline = time.monotonic() + timeout
        with self.state.cond:
            while (page, seq) not in self.state.results:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("page %r did not answer script %d within %ss" % (page, seq, timeout))
                self.state.cond.wait(left)
            return self.state.results[(page, seq)]

    def run(self, page, code, timeout=30):
        """Runs code (an async function body) in the page; answers its value."""
        rec = self.result(page, self.submit(page, code), timeout)
        if not rec["ok"]:
            raise PageError("script failed in page %r: %s" % (page, rec["error"]))
        return rec["value"]

    def run_settled(self, page, code, timeout=30):
        """Runs code in the page; answers {"ok": ..., "value"|"error": ...}."""
        return self.result(page, self.submit(page, code), timeout)

    def cancel_jobs(self, page):
        with self.state.cond:
            self.state.jobs.pop(page, None)

    # --- what happened ----------------------------------------------------------------

    def loads(self, page):
        with self.state.cond:
            return [h for h in self.state.hellos if h["page"] == page]

    def wait_load(self, page, count=1, timeout=30):
        """Waits until page has loaded count times; answers the last load."""
        deadline = time.monotonic() + timeout
        with self.state.cond:
            while True:
                found = [h for h in self.state.hellos if h["page"] == page]
                if len(found) >= count:
                    return found[count - 1]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("page %r loaded %d times, waited for %d" % (page, len(found), count))
                self.state.cond.wait(left)

    def api_hits(self):
        with self.state.cond:
            return list(self.state.api_hits)

    def wait_api_hits(self, count, timeout=20):
        deadline = time.monotonic() + timeout
        with self.state.cond:
            while len(self.state.api_hits) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("/api/desktop asked %d times, waited for %d"
                                       % (len(self.state.api_hits), count))
                self.state.cond.wait(left)

    def requested(self, path):
        with self.state.cond:
            return [r for r in self.state.requests if r[1] == path]


def main():
    import argparse
    p = argparse.ArgumentParser(description="Runs the end-to-end test service by hand.")
    p.add_argument("--address", default="http://127.0.0.1:47801/")
    a = p.parse_args()
    svc = TestService(a.address).start()
    print("test service on", svc.address, flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        svc.stop()


if __name__ == "__main__":
    main()
