#!/usr/bin/python3
"""Runs adapter_check against pages on two loopback origins.

Usage: run_check.py <adapter_check> <pages directory>
Expects an X display and a session bus (xvfb-run -a dbus-run-session --).
Starts openbox when available so that maximising and focus behave as on a
desktop. Exits 0 only when every check passed.
"""
import functools
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(host, directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer((host, 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://%s:%d" % (host, server.server_address[1])


failures = 0


def expect(name, ok, detail=""):
    global failures
    print("%s %s%s" % ("PASS" if ok else "FAIL", name, (": " + detail) if detail else ""), flush=True)
    if not ok:
        failures += 1


def refused_address():
    """An address on a loopback port where nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    return "http://127.0.0.1:%d/" % port


def run(args, env, timeout=120):
    proc = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    sys.stdout.write(proc.stdout)
    return proc


def main():
    check, pages = sys.argv[1], sys.argv[2]
    home = tempfile.mkdtemp(prefix="adapter-check-")
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache")
    top_server, top = serve("127.0.0.1", pages)
    frame_server, frame = serve("127.0.0.2", pages)
    wm = None
    if shutil.which("openbox") and os.environ.get("DISPLAY"):
        wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
    try:
        proc = run([check, "run", top, frame], env)
        expect("run mode passed", proc.returncode == 0,
               "status %d\n%s" % (proc.returncode, proc.stderr[-3000:]))

        proc = run([check, "geometry"], env)
        expect("geometry mode passed", proc.returncode == 0,
               "status %d\n%s" % (proc.returncode, proc.stderr[-3000:]))

        proc = run([check, "offline", refused_address()], env)
        expect("offline mode passed", proc.returncode == 0,
               "status %d\n%s" % (proc.returncode, proc.stderr[-3000:]))

        proc = run([check, "fail-setup"], env)
        expect("failed setup ends with 101 and the reason",
               proc.returncode == 101 and
               "brisquel could not start: deliberate failure" in proc.stderr,
               "status %d, stderr %r" % (proc.returncode, proc.stderr[-500:]))

        no_display = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        proc = run([check, "fail-setup"], no_display)
        expect("no display ends with 101",
               proc.returncode == 101 and "brisquel could not start: no display" in proc.stderr,
               "status %d, stderr %r" % (proc.returncode, proc.stderr[-500:]))

        no_bus = dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + home + "/no-such-bus")
        proc = run([check, "fail-setup"], no_bus)
        expect("no session bus ends with 101",
               proc.returncode == 101 and "brisquel could not start: " in proc.stderr and
               "deliberate failure" not in proc.stderr,
               "status %d, stderr %r" % (proc.returncode, proc.stderr[-500:]))
    finally:
        if wm:
            wm.terminate()
            wm.wait()
        top_server.shutdown()
        frame_server.shutdown()
        shutil.rmtree(home, ignore_errors=True)
    print("adapter e2e: %s" % ("all passed" if failures == 0 else "%d failed" % failures))
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
