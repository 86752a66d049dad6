"""The benchmark's test service: a loopback web server whose page reports its
load time, runs the bridge round-trips and the notification flood on request,
and keeps a one-second timer alive the whole time.

The page learns what to do by long-polling /next, so while nothing is asked
of it no request is in flight and the idle figures stay the page's own.
"""
import http.server
import json
import os
import threading
import time
import urllib.parse

PAGE_SCRIPT = r"""
(function () {
  "use strict";
  var post = function (body) {
    return fetch("/report", {method: "POST", headers: {"Content-Type": "application/json"},
                             body: JSON.stringify(body)});
  };
  // A page of the benchmark's own keeps a one-second clock; a real
  // application served here (which has no such element) keeps its own timers.
  var clock = document.getElementById("clock");
  var ticks = 0;
  if (clock) setInterval(function () { ticks++; clock.textContent = new Date().toISOString(); }, 1000);

  // When the window comes back: the first frame drawn after the page became
  // visible again.
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState !== "visible") return;
    requestAnimationFrame(function () {
      post({kind: "shown", date: Date.now(), ticks: ticks, token: window.__benchToken || null});
    });
  });

  // Which page-side call this client offers: brisquel's, the floor's raw
  // handler, or none (a browser).
  var bridge = null;
  if (window.brisquelDesktop) {
    bridge = {name: "brisquelDesktop.unread", call: function (i) { return brisquelDesktop.unread(i % 100); }};
  } else if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.x) {
    bridge = {name: "messageHandlers.x", call: function (i) { return window.webkit.messageHandlers.x.postMessage(i); }};
  }

  var resolution = function () {
    var smallest = Infinity, last = performance.now();
    for (var i = 0; i < 200000 && smallest === Infinity; i++) {
      var now = performance.now();
      if (now > last) { smallest = now - last; }
      last = now;
    }
    return smallest;
  };

  var bridgeRun = async function (n, warmup) {
    if (!bridge) return post({kind: "bridge", available: false});
    for (var w = 0; w < warmup; w++) await bridge.call(w);
    var samples = new Array(n);
    for (var i = 0; i < n; i++) {
      var t = performance.now();
      await bridge.call(i);
      samples[i] = performance.now() - t;
    }
    return post({kind: "bridge", available: true, name: bridge.name, samples: samples,
                 resolution: resolution()});
  };

  // Ages the client: n calls back to back, reporting only how long they took.
  var churn = async function (n) {
    if (!bridge) return post({kind: "churn", available: false});
    var t = performance.now();
    for (var i = 0; i < n; i++) await bridge.call(i);
    return post({kind: "churn", available: true, calls: n, took_ms: performance.now() - t});
  };

  var flood = async function (n) {
    if (!window.brisquelDesktop) return post({kind: "flood", available: false});
    var t = performance.now(), calls = new Array(n), failed = 0;
    for (var i = 0; i < n; i++) {
      calls[i] = brisquelDesktop.notify("Message " + i, "Flood body " + i).catch(function () { failed++; });
    }
    var issued = performance.now() - t;
    await Promise.all(calls);
    return post({kind: "flood", available: true, issued_ms: issued,
                 resolved_ms: performance.now() - t, failed: failed});
  };

  var poll = async function (seq) {
    for (;;) {
      var response;
      try { response = await fetch("/next?seq=" + seq); } catch (e) {
        await new Promise(function (r) { setTimeout(r, 1000); });
        continue;
      }
      if (response.status !== 200) continue;
      var command = await response.json();
      seq = command.seq;
      try {
        if (command.op === "bridge") await bridgeRun(command.n, command.warmup);
        else if (command.op === "flood") await flood(command.n);
        else if (command.op === "churn") await churn(command.n);
        else if (command.op === "token") {
          // State only this document holds: a reload loses it.
          window.__benchToken = command.token;
          await post({kind: "token", token: window.__benchToken});
        } else if (command.op === "state") {
          await post({kind: "state", token: window.__benchToken || null, ticks: ticks,
                      visibility: document.visibilityState});
        }
      } catch (e) { post({kind: "error", op: command.op, text: String(e)}); }
    }
  };

  // A single-page application is ready when it has drawn its first view
  // into its root element, which comes after the load event.
  var ready = function () {
    var root = document.getElementById("root");
    if (!root || root.childElementCount > 0) return Promise.resolve();
    return new Promise(function (resolve) {
      var seen = new MutationObserver(function () {
        if (root.childElementCount > 0) { seen.disconnect(); resolve(); }
      });
      seen.observe(root, {childList: true});
    });
  };

  // The start-up timeline's steps on the page's clock, where the engine
  // keeps no navigation timing of its own.
  var marks = {};
  document.addEventListener("DOMContentLoaded", function () { marks.dcl = performance.now(); });
  var firstFrame = new Promise(function (resolve) {
    window.addEventListener("load", function () {
      marks.load = performance.now();
      requestAnimationFrame(function () { resolve(performance.now()); });
    });
  });

  window.addEventListener("load", function () {
    // After the handler returns, so loadEventEnd is filled in.
    setTimeout(async function () {
      await ready();
      var nav = performance.getEntriesByType("navigation")[0];
      // "sent" maps the page's clock onto the runner's (timeline.py).
      var loaded = post({kind: "load", date: Date.now(), time_origin: performance.timeOrigin,
                         load_event_end: nav ? nav.loadEventEnd : performance.now(),
                         elements: document.getElementsByTagName("*").length,
                         visibility: document.visibilityState, sent: performance.now()});
      loaded.then(function () {
        return fetch("/seq").then(function (r) { return r.json(); });
      }).then(function (s) { poll(s.seq); });
      // Only once the load report is in, so the start-up figure is the
      // same as without the timeline.
      loaded.then(function () { return firstFrame; }).then(function (frame) {
        return post({kind: "timeline",
                     dom_content_loaded: nav ? nav.domContentLoadedEventStart : marks.dcl,
                     load: nav ? nav.loadEventStart : marks.load,
                     first_frame: frame, sent: performance.now()});
      });
    }, 0);
  });
})();
"""


def light_page():
    return ("<!doctype html><html><head><meta charset=\"utf-8\"><title>Bench service</title>"
            "</head><body><h1>Bench service</h1><p id=\"clock\"></p>"
            "<script>" + PAGE_SCRIPT + "</script></body></html>").encode()


def heavy_page(rows=2000):
    # Ten elements a row: 20,000 in the list, as a long conversation has.
    parts = ["<!doctype html><html><head><meta charset=\"utf-8\"><title>Bench service</title>",
             "<style>.row{display:flex;gap:4px;padding:2px}.name{font-weight:bold}"
             ".time{color:#777}</style>",
             "<script src=\"/heavy.js\"></script></head><body><h1>Bench service</h1>",
             "<p id=\"clock\"></p><ul id=\"list\">"]
    for i in range(rows):
        parts.append(
            "<li class=\"row\"><img alt=\"\" width=\"16\" height=\"16\"><span class=\"name\">"
            "User %d</span><span class=\"time\">12:%02d</span><div class=\"msg\"><p>Message "
            "<b>%d</b> with <i>some</i> <a href=\"#m%d\">text</a></p></div><button>"
            "React</button></li>" % (i % 97, i % 60, i, i))
    parts.append("</ul><script>" + PAGE_SCRIPT + "</script></body></html>")
    return "".join(parts).encode()


def heavy_script(functions=6000):
    # About 3 MB of script: many small functions, a share of which run at
    # load, as a bundled single-page application does.
    out = ["(function(){var table=[];"]
    for i in range(functions):
        out.append(
            "function f%d(a,b){var s=0,o={k:%d,name:'item-%d',list:[%d,%d,%d]};"
            "for(var i=0;i<a;i++){s+=(i*%d+b)%%97;if(s>%d){s-=o.k;}}"
            "o.total=s+o.list.reduce(function(x,y){return x+y;},0);"
            "return o.name.length+o.total+String(s).length;}"
            "table.push(f%d);\n" % (i, i, i, i, i + 1, i + 2, i % 13 + 1, i % 500 + 50, i))
    out.append("var sum=0;for(var j=0;j<table.length;j+=3){sum+=table[j](20,j);}"
               "window.heavySum=sum;})();\n")
    return "".join(out).encode()


# The real application's own headers (its build's _headers file): cross-origin
# isolation for its SQLite worker, and its content security policy, which
# allows no inline script, so the benchmark's script comes as a file.
APP_HEADERS = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Content-Security-Policy": "default-src 'self' blob:; img-src 'self' blob: data:; "
                               "script-src 'self' 'unsafe-eval' blob:; style-src 'self' "
                               "'unsafe-inline'; font-src 'self' data:; connect-src http: https:;",
}
APP_SCRIPT_PATH = "/__bench/page.js"
CONTENT_TYPES = {".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css",
                 ".html": "text/html; charset=utf-8", ".json": "application/json",
                 ".wasm": "application/wasm", ".svg": "image/svg+xml", ".png": "image/png",
                 ".ico": "image/x-icon", ".woff2": "font/woff2", ".woff": "font/woff",
                 ".txt": "text/plain", ".sql": "text/plain", ".sqlite": "application/octet-stream",
                 ".webmanifest": "application/manifest+json", ".xml": "application/xml",
                 ".map": "application/json"}


class Service:
    """Holds what the page is served and what it reported."""

    def __init__(self, app_root=None):
        self.lock = threading.Condition()
        self.mode = "light"
        self.reports = []
        self.seq = 0
        self.command = None
        self.last_request = time.monotonic()
        # (received, first byte sent) of each request for the page's own
        # address, on the monotonic clock the runner reads too.
        self.page_requests = []
        self.pages = {"light": light_page(), "heavy": heavy_page()}
        self.heavy_js = heavy_script()
        # The real application: its built files, its page with the
        # benchmark's script added.
        self.app_root = app_root
        if app_root:
            with open(os.path.join(app_root, "index.html"), "rb") as f:
                index = f.read()
            tag = b'<script src="' + APP_SCRIPT_PATH.encode() + b'"></script>'
            self.pages["app"] = index.replace(b"</head>", tag + b"</head>", 1)

    def app_file(self, path):
        """The application's file for a request path, or None."""
        relative = os.path.normpath(urllib.parse.unquote(path)).lstrip("/")
        if relative.startswith("..") or not relative:
            return None
        full = os.path.join(self.app_root, relative)
        return full if os.path.isfile(full) else None

    def report(self, body):
        with self.lock:
            body["received"] = time.time()
            body["received_mono"] = time.monotonic()
            self.reports.append(body)
            self.lock.notify_all()

    def wait_report(self, kind, after, timeout):
        """The first report of `kind` with index >= after, or None."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for i in range(after, len(self.reports)):
                    if self.reports[i].get("kind") == kind:
                        return self.reports[i]
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)

    def page_requested(self, received, first_byte):
        with self.lock:
            self.page_requests.append((received, first_byte))

    def first_page_request(self, after):
        """(received, first byte sent) of the first request for the page
        received at or after `after`, or None."""
        with self.lock:
            return next((r for r in self.page_requests if r[0] >= after), None)

    def request_seen(self):
        with self.lock:
            self.last_request = time.monotonic()

    def wait_quiet(self, quiet, timeout):
        """Waits until no request came for `quiet` seconds (at most
        `timeout`); answers whether it got that quiet."""
        deadline = time.monotonic() + timeout
        while True:
            with self.lock:
                since = time.monotonic() - self.last_request
            if since >= quiet:
                return True
            if time.monotonic() + (quiet - since) > deadline:
                return False
            time.sleep(quiet - since)

    def mark(self):
        with self.lock:
            return len(self.reports)

    def ask(self, op, **args):
        with self.lock:
            self.seq += 1
            self.command = dict(args, op=op, seq=self.seq)
            self.lock.notify_all()

    def next_command(self, seq, timeout=600):
        deadline = time.monotonic() + timeout
        with self.lock:
            while not (self.command and self.command["seq"] > seq):
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)
            return self.command


def handler_for(service):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        # When the request being answered, if it is for the page itself,
        # was received.
        page_received = None

        def send(self, status, body=b"", content_type="text/plain", cache="no-cache"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", cache)
            if service.mode == "app":
                for name, value in APP_HEADERS.items():
                    self.send_header(name, value)
            else:
                # Cross-origin isolation gives the page a fine-grained clock
                # for the bridge round-trips; every resource is same-origin.
                self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.end_headers()
            if self.page_received is not None:
                # The status line and headers are on the socket now.
                service.page_requested(self.page_received, time.monotonic())
                self.page_received = None
            self.wfile.write(body)

        def send_app(self, path):
            """The application's files; any other path is one of its
            routes, which its page serves (as its _redirects file says)."""
            if path == APP_SCRIPT_PATH:
                self.send(200, PAGE_SCRIPT.encode(), "text/javascript")
                return
            # Its service worker keeps /index.html for later starts: that
            # one too is the page with the benchmark's script.
            found = service.app_file(path) if path not in ("/", "/index.html") else None
            if not found:
                self.send(200, service.pages["app"], "text/html; charset=utf-8")
                return
            with open(found, "rb") as f:
                body = f.read()
            kind = CONTENT_TYPES.get(os.path.splitext(found)[1], "application/octet-stream")
            # Its bundles carry their hash in their names.
            cache = "max-age=31536000" if path.startswith("/static/") else "no-cache"
            self.send(200, body, kind, cache)

        def do_GET(self):
            received = time.monotonic()
            url = urllib.parse.urlsplit(self.path)
            self.page_received = received if url.path == "/" else None
            if url.path != "/next":
                service.request_seen()
            if service.mode == "app" and url.path not in ("/seq", "/next"):
                self.send_app(url.path)
            elif url.path == "/":
                self.send(200, service.pages[service.mode], "text/html; charset=utf-8")
            elif url.path == "/heavy.js":
                self.send(200, service.heavy_js, "text/javascript", "max-age=86400")
            elif url.path == "/seq":
                with service.lock:
                    seq = service.seq
                self.send(200, json.dumps({"seq": seq}).encode(), "application/json")
            elif url.path == "/next":
                query = urllib.parse.parse_qs(url.query)
                seq = int(query.get("seq", ["0"])[0])
                command = service.next_command(seq)
                if command is None:
                    self.send(204)
                else:
                    self.send(200, json.dumps(command).encode(), "application/json")
            else:
                self.send(404, b"not found")

        def do_POST(self):
            self.page_received = None
            service.request_seen()
            length = int(self.headers.get("Content-Length", "0"))
            data = self.rfile.read(length)
            if self.path == "/report":
                try:
                    service.report(json.loads(data))
                except ValueError:
                    pass
                self.send(204)
            else:
                self.send(404, b"not found")

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client killed mid-request is the normal end of a run


def start(port, app_root=None):
    service = Service(app_root)
    server = Server(("127.0.0.1", port), handler_for(service))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return service, server
