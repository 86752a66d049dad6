#!/usr/bin/env bash
# Builds the client for the bundled demo service and runs it.
#
#   bash scripts/run.sh [client arguments...]
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the window opens for you and
# the demo service runs until the client ends. Without one, the client runs
# on a virtual X display with a window manager and a private session bus,
# and a screenshot of the loaded page is saved to build-demo/screenshot.png.
# BRISQUEL_DEMO_PORT picks the port (default 8765, else a free one). The demo
# service runs as a process of its own; it prints how to take it away and
# bring it back, to show the client's offline page.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
python=/usr/bin/python3

bash scripts/deps.sh

port_free() {
  "$python" -c 'import socket,sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)' "$1"
}
port=${BRISQUEL_DEMO_PORT:-8765}
if ! port_free "$port"; then
  port=$("$python" -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
address="http://127.0.0.1:${port}/"

build=build-demo
cmake -S . -B "$build" -G Ninja -DBRISQUEL_URL="$address" -DBRISQUEL_TESTS=OFF >/dev/null
cmake --build "$build" --target brisquel -j2

"$python" scripts/demo_service.py --port "$port" &
demo=$!
cleanup() { kill "$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true; }
trap cleanup EXIT

# Waits until the demo service answers.
for _ in $(seq 50); do
  "$python" -c 'import sys, urllib.request
urllib.request.urlopen(sys.argv[1] + "status", timeout=1)' "$address" 2>/dev/null && break
  sleep 0.1
done

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "brisquel runs against the demo service at $address"
  echo "To see the offline page: kill -USR1 $demo stops the demo service listening and"
  echo "the same again brings it back (kill -USR2 $demo toggles 502 answers); or use the"
  echo "Outage buttons on the demo's home page."
  status=0
  "$build/brisquel" "$@" || status=$?
  exit "$status"
fi

# No display: a virtual one, a window manager and a session bus of our own,
# with throwaway user directories so nothing of the user's is touched.
scratch=$(mktemp -d)
trap 'cleanup; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
screenshot="$root/$build/screenshot.png"
rm -f "$screenshot"

export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" \
  XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
  XDG_CACHE_HOME="$scratch/home/.cache" NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
  BRISQUEL_DEMO_ADDRESS="$address" BRISQUEL_DEMO_CLIENT="$root/$build/brisquel" \
  BRISQUEL_DEMO_SHOT="$screenshot"

sed "s|@BUS_DIR@|$scratch/runtime|" scripts/session-bus.conf.in >"$scratch/session.conf"

dbus-run-session --config-file="$scratch/session.conf" -- bash -euo pipefail -c '
  fifo="$XDG_RUNTIME_DIR/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 15 display <"$fifo"
  export DISPLAY=":$display"
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
  "$BRISQUEL_DEMO_CLIENT" "$@" &
  client=$!
  loaded=0
  for _ in $(seq 300); do
    loaded=$(/usr/bin/python3 -c "import json, sys, urllib.request
print(json.load(urllib.request.urlopen(sys.argv[1] + \"status\", timeout=1))[\"loaded\"])" \
      "$BRISQUEL_DEMO_ADDRESS" 2>/dev/null || echo 0)
    if [ "$loaded" -gt 0 ] || ! kill -0 "$client" 2>/dev/null; then break; fi
    sleep 0.1
  done
  status=0
  if [ "$loaded" -gt 0 ]; then
    sleep 4  # a fresh profile takes a moment for its first paint
    import -window root "$BRISQUEL_DEMO_SHOT"
    echo "The demo page loaded; screenshot: $BRISQUEL_DEMO_SHOT"
  else
    echo "The demo page did not load in the client." >&2
    status=1
  fi
  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
  kill "$wm" "$xvfb" 2>/dev/null || true
  exit "$status"
' run-demo "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
