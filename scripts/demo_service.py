#!/usr/bin/python3
"""A small local stand-in for the brisquel site, for trying the client.

It behaves like the site wherever the client meets it: pages with a light
and a dark theme (the root's `theme-dark` class and its `--background`
colour), buttons that call brisquelDesktop.notify / attention / unread, links
that leave the service, `/api/desktop` offering a newer client,
`/legal/apps`, a call that shows the camera and the microphone's level, a
file that arrives as an attachment, and a field to type in with spell
checking.

    python3 scripts/demo_service.py --port 8765

To show how the client comes back after an outage, the service can go away
and return while it keeps running:

- the home page's "Outage" buttons stop listening (or answer 502) for a
  while and then come back by themselves;
- `kill -USR1 <pid>` stops listening until the next `kill -USR1 <pid>`;
- `kill -USR2 <pid>` answers every page with 502 until the next one.

Stopping the process and starting it again does the same.
"""

import argparse
import hashlib
import http.server
import json
import os
import signal
import socketserver
import sys
import threading
import time

OFFER_VERSION = "1.3.0"


def digest(name):
    return hashlib.sha256(name.encode()).hexdigest()


def offer():
    exe = "/downloads/brisquel-%s.exe" % OFFER_VERSION
    appimage = "/downloads/brisquel-%s.AppImage" % OFFER_VERSION
    return {
        "version": OFFER_VERSION,
        "downloads": {
            "windows": {"path": exe, "sha256": digest(exe)},
            "linux": {"path": appimage, "sha256": digest(appimage)},
        },
    }


STYLE = """
  :root { --background: #f6f4ef; --text: #1d1b26; --card: #ffffff; --accent: #6247d6;
          --muted: #6c6878; }
  :root.theme-dark { --background: #15162b; --text: #ecebf5; --card: #212340; --accent: #a595ff;
                     --muted: #a3a1b8; }
  * { box-sizing: border-box; }
  html, body { margin: 0; height: 100%; }
  body { background: var(--background); color: var(--text);
         font: 15px/1.5 system-ui, "DejaVu Sans", sans-serif; }
  header { display: flex; align-items: center; justify-content: space-between;
           padding: 18px 28px; border-bottom: 1px solid color-mix(in srgb, var(--muted) 30%, transparent); }
  header h1 { margin: 0; font-size: 22px; letter-spacing: .5px; }
  header h1 span { color: var(--accent); }
  main { max-width: 880px; margin: 0 auto; padding: 24px 28px; display: grid; gap: 18px;
         grid-template-columns: repeat(auto-fit, minmax(260px, 1fr)); }
  section { background: var(--card); border-radius: 12px; padding: 16px 18px;
            box-shadow: 0 1px 3px rgba(0,0,0,.12); }
  section h2 { margin: 0 0 8px; font-size: 16px; }
  section p { margin: 0 0 12px; color: var(--muted); font-size: 14px; }
  button, a.button { display: inline-block; margin: 0 6px 8px 0; padding: 7px 12px; border: 0;
                     border-radius: 8px; background: var(--accent); color: #fff; font: inherit;
                     cursor: pointer; text-decoration: none; }
  button.quiet { background: transparent; color: var(--accent); border: 1px solid var(--accent); }
  video { width: 100%; max-height: 220px; background: #000; border-radius: 8px; display: none; }
  video.live { display: block; margin-bottom: 8px; }
  meter { width: 100%; }
  textarea { width: 100%; min-height: 70px; font: inherit; border-radius: 8px; padding: 6px;
             background: var(--background); color: var(--text); }
  #status { grid-column: 1 / -1; min-height: 1.5em; color: var(--muted); font-size: 14px; }
  footer { text-align: center; color: var(--muted); font-size: 13px; padding: 12px; }
"""

HOME = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>brisquel demo</title>
<style>%(style)s</style>
</head>
<body>
<header>
  <h1>bris<span>quel</span> demo</h1>
  <button class="quiet" id="theme">Dark theme</button>
</header>
<main>
  <section>
    <h2>Notifications</h2>
    <p>Shown while the window is hidden, minimised or behind another window.</p>
    <button data-notify="now">Notify</button>
    <button data-notify="later">Notify in 5 s</button>
  </section>
  <section>
    <h2>Attention</h2>
    <p>Marks the window while you look elsewhere.</p>
    <button id="attention">Attention in 5 s</button>
  </section>
  <section>
    <h2>Unread</h2>
    <p>The count in the tray tooltip and on the launcher.</p>
    <button data-unread="0">0</button>
    <button data-unread="3">3</button>
    <button data-unread="12">12</button>
    <button data-unread="128">128</button>
  </section>
  <section>
    <h2>Links</h2>
    <p>These leave the service and open with your desktop's applications.</p>
    <a class="button" href="https://example.org/">Another site</a>
    <a class="button" href="mailto:hello@example.org?subject=brisquel">Write a mail</a>
    <a class="button" href="/about" target="_blank">About, in a new window</a>
    <a class="button" href="/about">About</a>
  </section>
  <section>
    <h2>Calls</h2>
    <p>Asks once for the camera and the microphone, then shows what they see and hear.</p>
    <video id="camera" autoplay muted playsinline></video>
    <p id="microphone" hidden>Microphone: <span id="microphone-name"></span>
      <meter id="level" min="0" max="1" value="0"></meter></p>
    <button id="call">Start a call</button>
    <button class="quiet" id="hang-up" hidden>End the call</button>
  </section>
  <section>
    <h2>Files</h2>
    <p>Arrives as an attachment and lands in your download folder.</p>
    <a class="button" href="/files/notes.txt">Download the notes</a>
  </section>
  <section>
    <h2>Typing</h2>
    <p>Misspelt words are underlined in your languages; right-click for suggestions.</p>
    <textarea spellcheck="true">This sentense has a typo. Dieser Satz hat einen Fehlerr.</textarea>
  </section>
  <section>
    <h2>Outage</h2>
    <p>The demo service goes away for 20 seconds. The client shows its offline page (or the
       service's 502 page) and comes back on its own.</p>
    <button data-outage="offline">Stop listening</button>
    <button data-outage="502">Answer 502</button>
  </section>
  <div id="status"></div>
</main>
<footer>A local demo of the brisquel service. An update to %(version)s is on offer.</footer>
<script>
  var root = document.documentElement;
  var status = document.getElementById('status');
  var inClient = typeof brisquelDesktop !== 'undefined';
  function say(text) { status.textContent = text; }
  function call(what, fn) {
    if (!inClient) { say('Open this page in the brisquel client to ' + what + '.'); return; }
    fn().then(function () { say('Done: ' + what + '.'); },
              function (e) { say('Refused: ' + e); });
  }
  function applyTheme(dark) {
    root.style.setProperty('--background', dark ? '#15162b' : '#f6f4ef');
    root.classList.toggle('theme-dark', dark);
    document.getElementById('theme').textContent = dark ? 'Light theme' : 'Dark theme';
    try { localStorage.setItem('dark', dark ? '1' : ''); } catch (e) {}
  }
  applyTheme(localStorage.getItem('dark') === '1');
  document.getElementById('theme').onclick = function () {
    applyTheme(!root.classList.contains('theme-dark'));
  };
  var sent = 0;
  document.querySelectorAll('[data-notify]').forEach(function (b) {
    b.onclick = function () {
      var delay = b.dataset.notify === 'later' ? 5000 : 0;
      sent += 1;
      var n = sent;
      say(delay ? 'Sending a notification in 5 seconds…' : '');
      setTimeout(function () {
        call('notify', function () {
          return brisquelDesktop.notify('Message ' + n, 'Ada sent you a message from the demo.');
        });
      }, delay);
    };
  });
  document.getElementById('attention').onclick = function () {
    say('Asking for attention in 5 seconds…');
    setTimeout(function () {
      call('ask for attention', function () { return brisquelDesktop.attention(); });
    }, 5000);
  };
  document.querySelectorAll('[data-unread]').forEach(function (b) {
    b.onclick = function () {
      call('show ' + b.dataset.unread + ' unread', function () {
        return brisquelDesktop.unread(Number(b.dataset.unread));
      });
    };
  });
  var stream = null, audio = null;
  var video = document.getElementById('camera');
  function hangUp() {
    if (stream) stream.getTracks().forEach(function (t) { t.stop(); });
    if (audio) audio.close();
    stream = audio = null;
    video.srcObject = null;
    video.classList.remove('live');
    document.getElementById('microphone').hidden = true;
    document.getElementById('hang-up').hidden = true;
    document.getElementById('call').hidden = false;
  }
  function listen(s) {
    var tracks = s.getAudioTracks();
    document.getElementById('microphone').hidden = false;
    document.getElementById('microphone-name').textContent =
        tracks.length ? (tracks[0].label || 'on') : 'none';
    if (!tracks.length || typeof AudioContext === 'undefined') return;
    audio = new AudioContext();
    var analyser = audio.createAnalyser();
    audio.createMediaStreamSource(s).connect(analyser);
    var samples = new Float32Array(analyser.fftSize);
    (function measure() {
      if (!audio) return;
      analyser.getFloatTimeDomainData(samples);
      var peak = 0;
      for (var i = 0; i < samples.length; i++) peak = Math.max(peak, Math.abs(samples[i]));
      document.getElementById('level').value = peak;
      requestAnimationFrame(measure);
    })();
  }
  document.getElementById('call').onclick = function () {
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      say('This page cannot reach a camera here.');
      return;
    }
    say('Asking for the camera and the microphone…');
    navigator.mediaDevices.getUserMedia({ video: true, audio: true }).then(function (s) {
      stream = s;
      video.srcObject = s;
      video.classList.add('live');
      listen(s);
      document.getElementById('call').hidden = true;
      document.getElementById('hang-up').hidden = false;
      say('In a call with your camera and microphone.');
    }, function (e) {
      say('No call: ' + e.name + (e.message ? ' (' + e.message + ')' : '') + '.');
    });
  };
  document.getElementById('hang-up').onclick = function () { hangUp(); say('Call ended.'); };
  document.querySelectorAll('[data-outage]').forEach(function (b) {
    b.onclick = function () {
      fetch('/outage?mode=' + b.dataset.outage + '&seconds=20', { method: 'POST' }).then(
        function () { say('The service is away for 20 seconds. Reload (F5) to see it.'); },
        function (e) { say('Could not reach the service: ' + e); });
    };
  });
  window.addEventListener('load', function () {
    fetch('/loaded', { method: 'POST' }).catch(function () {});
  });
</script>
</body>
</html>
"""

SIMPLE = """<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>%(title)s</title><style>%(style)s</style></head>
<body>
<header><h1>bris<span>quel</span> demo</h1><a class="button" href="/">Home</a></header>
<main><section style="grid-column: 1 / -1"><h2>%(title)s</h2>%(body)s</section></main>
<script>
  if (localStorage.getItem('dark') === '1') {
    document.documentElement.classList.add('theme-dark');
    document.documentElement.style.setProperty('--background', '#15162b');
  }
</script>
</body>
</html>
"""

NOTES = """Notes from the brisquel demo

This file came as an attachment. The client saved it in your download
folder; a second download of it gets a numbered name instead of replacing
this one.
"""


class Demo(http.server.BaseHTTPRequestHandler):
    server_version = "brisquel-demo"
    loaded = 0
    lock = threading.Lock()

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("demo: " + (fmt % args) + "\n")

    def send(self, status, body, ctype="text/html; charset=utf-8"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def attachment(self, name, body, ctype):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Content-Disposition", 'attachment; filename="%s"' % name)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def simple(self, status, title, body):
        self.send(status, SIMPLE % {"title": title, "body": body, "style": STYLE})

    def do_HEAD(self):  # noqa: N802
        self.do_GET()

    def do_GET(self):  # noqa: N802
        path = self.path.split("?", 1)[0]
        if path != "/status" and self.server.control.failing():
            return self.simple(502, "Bad gateway",
                               "<p>The demo service is pretending to be down.</p>")
        if path == "/":
            return self.send(200, HOME % {"style": STYLE, "version": OFFER_VERSION})
        if path == "/api/desktop":
            return self.send(200, json.dumps(offer()), "application/json")
        if path == "/legal/apps":
            o = offer()["downloads"]
            rows = "".join("<p><b>%s</b>: <code>%s</code><br><small>sha256 %s</small></p>"
                           % (k, v["path"], v["sha256"]) for k, v in o.items())
            return self.simple(200, "brisquel apps", "<p>Version %s of the desktop client.</p>%s"
                               % (OFFER_VERSION, rows))
        if path == "/about":
            return self.simple(200, "About this demo",
                               "<p>This page belongs to the service, so it stays in the window "
                               "when you follow a plain link to it.</p>")
        if path == "/status":
            with Demo.lock:
                return self.send(200, json.dumps({"loaded": Demo.loaded}), "application/json")
        if path == "/files/notes.txt":
            return self.attachment("brisquel demo notes.txt", NOTES, "text/plain; charset=utf-8")
        if path.startswith("/downloads/"):
            return self.simple(404, "No packages here", "<p>The demo offers no real downloads.</p>")
        return self.simple(404, "Not found", "<p>There is no page at this address.</p>")

    def do_POST(self):  # noqa: N802
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        path, _, query = self.path.partition("?")
        if path == "/loaded":
            with Demo.lock:
                Demo.loaded += 1
            return self.send(204, "")
        if path == "/outage":
            args = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
            try:
                seconds = min(max(float(args.get("seconds", "20")), 1.0), 300.0)
            except ValueError:
                return self.send(400, "")
            mode = args.get("mode")
            if mode not in ("offline", "502"):
                return self.send(400, "")
            self.send(204, "")
            self.server.control.outage(mode, seconds)
            return None
        return self.send(404, "")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Control:
    """When the service pretends to be away: not listening, or answering 502.
    A deadline of None means until switched back by a signal."""

    def __init__(self):
        # Reentrant: a signal handler may run on the main thread while it
        # holds the lock.
        self.lock = threading.RLock()
        self.changed = threading.Condition(self.lock)
        self.offline_until = 0.0
        self.failing_until = 0.0

    def _active(self, until):
        return until is None or until > time.monotonic()

    def failing(self):
        with self.lock:
            return self._active(self.failing_until)

    def offline(self):
        with self.lock:
            return self._active(self.offline_until)

    def outage(self, mode, seconds):
        with self.lock:
            until = time.monotonic() + seconds
            if mode == "offline":
                self.offline_until = until
            else:
                self.failing_until = until
            self.changed.notify_all()

    def toggle(self, mode):
        with self.lock:
            if mode == "offline":
                self.offline_until = 0.0 if self._active(self.offline_until) else None
            else:
                self.failing_until = 0.0 if self._active(self.failing_until) else None
            self.changed.notify_all()

    def wait(self, want_offline, timeout=0.5):
        """Waits until the listening state should change, or the timeout."""
        with self.lock:
            if self._active(self.offline_until) != want_offline:
                self.changed.wait(timeout)
            return self._active(self.offline_until) == want_offline


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=8765)
    p.add_argument("--verbose", action="store_true")
    a = p.parse_args()
    control = Control()
    # Signal handlers run on this thread between its short waits.
    signal.signal(signal.SIGUSR1, lambda *_: control.toggle("offline"))
    signal.signal(signal.SIGUSR2, lambda *_: control.toggle("502"))
    print("demo service on http://%s:%d/ (pid %d)" % (a.host, a.port, os.getpid()), flush=True)
    try:
        while True:
            srv = Server((a.host, a.port), Demo)
            srv.verbose = a.verbose
            srv.control = control
            serving = threading.Thread(target=srv.serve_forever, daemon=True)
            serving.start()
            while not control.wait(want_offline=True):
                pass
            srv.shutdown()
            srv.server_close()  # connections are refused from here on
            print("demo service stopped listening", flush=True)
            while not control.wait(want_offline=False):
                pass
            print("demo service listening again", flush=True)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
