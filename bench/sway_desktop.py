"""The benchmark's Wayland desktop: a headless sway (software rendering, no
input devices), the windows a process shows on it, and putting them away as
a person would.

sway refuses to run as root; bench/run.sh --wayland runs the benchmark as an
unprivileged user, so sway and every client run as that user."""

import json
import os
import re
import subprocess
import time

SCRATCHPAD = "__i3_scratch"

# Floating windows keep the size they ask for, as on a stacking desktop.
CONFIG = """\
xwayland disable
output HEADLESS-1 mode 1920x1080 position 0 0 scale 1
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
floating_maximum_size -1 x -1
"""


def start(scratch):
    """Starts sway and points this process's environment (which the
    clients inherit) at it; answers the sway process."""
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if not runtime or not os.path.isdir(runtime):
        raise SystemExit("bench: the Wayland run needs XDG_RUNTIME_DIR (bench/run.sh --wayland)")
    config = os.path.join(scratch, "sway.conf")
    with open(config, "w") as f:
        f.write(CONFIG)
    env = dict(os.environ, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
               WLR_LIBINPUT_NO_DEVICES="1")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    before = set(os.listdir(runtime))
    log = open(os.path.join(scratch, "sway.log"), "ab")
    proc = subprocess.Popen(["sway", "-c", config], env=env, stdin=subprocess.DEVNULL,
                            stdout=log, stderr=log, start_new_session=True)
    log.close()
    display = ipc = None
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline and not (display and ipc):
        if proc.poll() is not None:
            raise SystemExit("bench: sway ended with status %d" % proc.returncode)
        for entry in set(os.listdir(runtime)) - before:
            if re.fullmatch(r"wayland-\d+", entry):
                display = entry
            elif entry.startswith("sway-ipc.") and entry.endswith(".sock"):
                ipc = os.path.join(runtime, entry)
        time.sleep(0.05)
    if not (display and ipc):
        proc.kill()
        raise SystemExit("bench: sway did not open its sockets")
    os.environ.pop("DISPLAY", None)
    os.environ.update(WAYLAND_DISPLAY=display, SWAYSOCK=ipc, GDK_BACKEND="wayland")
    return proc


def _swaymsg(*args):
    proc = subprocess.run(["swaymsg"] + list(args), capture_output=True, text=True, timeout=10)
    return proc.stdout


def visible_windows(pid):
    """The process's mapped toplevels that are not in the scratchpad (sway's
    stand-in for minimised), as sway's container ids."""
    try:
        root = json.loads(_swaymsg("-r", "-t", "get_tree"))
    except (ValueError, subprocess.TimeoutExpired):
        return []
    found = []

    def walk(node, workspace):
        if node.get("type") == "workspace":
            workspace = node.get("name")
        if node.get("pid") == pid and workspace != SCRATCHPAD:
            found.append(str(node["id"]))
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child, workspace)
    walk(root, None)
    return found


def close(window):
    """Asks the window to close, as its close button or the compositor's
    close key does."""
    _swaymsg("[con_id=%s]" % window, "kill")


def put_away(window):
    """Wayland has no minimising a client's window; the scratchpad is sway's
    way of putting one out of sight."""
    _swaymsg("[con_id=%s]" % window, "move", "scratchpad")
