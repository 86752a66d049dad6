#!/usr/bin/env bash
# The Debian packages that building, running and testing brisquel need.
#
#   scripts/deps.sh                  installs every missing one (root or sudo);
#                                    idempotent: with all present it installs
#                                    nothing
#   scripts/deps.sh --missing GROUP...
#                                    installs nothing: prints the missing
#                                    packages of those groups, one a line, and
#                                    fails when any is missing
#
# Groups: `build` (building the client and every test that runs as an
# ordinary user without network: scripts/test-user.sh), `fuzz` (clang and
# libFuzzer for the fuzzers), `full` (what only scripts/test.sh's full run
# uses: a browser, GNOME Shell, KWin, the package tools, Node.js).
set -euo pipefail

build=(
  # build
  cmake g++ make pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev
  nlohmann-json3-dev libicu-dev libdbusmenu-glib-dev libbrotli-dev
  libgtest-dev libgmock-dev brotli
  # the layout of the C++ sources, checked by the short tests
  clang-format
  # lists the spelling dictionaries installed (the engine checks spelling
  # through the same library, so it adds nothing at run time)
  libenchant-2-dev
  # the web process's sandbox at run time: the engine runs its web process
  # under bubblewrap and hands it the accessibility and portal buses through
  # xdg-dbus-proxy; the client refuses to start without them
  bubblewrap xdg-dbus-proxy
  # media capture at run time: cameras and screens through PipeWire, cameras
  # and microphones through Video4Linux and PulseAudio (plugins-good), and
  # the WebRTC elements the engine recommends (plugins-bad)
  gstreamer1.0-pipewire gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # spelling dictionaries the end-to-end tests choose from
  hunspell-de-de hunspell-en-us
  # xdg-activation-v1 client code for attention requests on Wayland
  libwayland-dev wayland-protocols libwayland-bin
  # running without a desktop, and the end-to-end harness
  xvfb xauth openbox xdotool x11-utils x11-apps imagemagick
  dbus dbus-bin dbus-x11 at-spi2-core
  python3 python3-dbusmock python3-dbus python3-gi gir1.2-glib-2.0 python3-pytest
  # the same harness on Wayland: a headless compositor with an IPC that tells
  # focus, urgency and size, its screenshots, and another app's window there
  sway grim gir1.2-gtk-3.0
  # a GTK 4 application that offers a picture on the clipboard as image/png alone
  gir1.2-gtk-4.0
  fonts-dejavu-core
  # icons and desktop integration checks
  librsvg2-bin desktop-file-utils appstream
)

fuzz=(
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
)

full=(
  # the end-to-end harness on GNOME Shell, headless: its window manager's
  # focus rules, its dash and its own notification server (gjs runs the
  # shell's scripts)
  gnome-shell gjs
  # and on KWin, Plasma's window manager, headless (e2e_kde): 134 packages,
  # 36 MB to fetch, 167 MB installed. Plasma's shell for test_plasma.py is
  # left out (a further 516 MB: kded5 plasma-workspace plasma-desktop
  # qtwayland5); the test says so when it skips
  kwin-wayland
  # title bar page tests in a real browser
  chromium
  # the Debian package: dpkg-buildpackage and the implicit build dependencies
  # it checks for, debhelper for debian/rules, fakeroot to give the package's
  # files root ownership without root, lintian to check the result
  dpkg-dev build-essential debhelper fakeroot lintian
)

# Node.js and npm (the title bar page tests, and the benchmark's real
# application, which bench/realapp/setup.sh installs from its lock file) may
# come from outside Debian's archive; only ask Debian for them when no
# working pair is on the PATH.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  full+=(nodejs npm)
fi

# missing PACKAGE...: prints those that are not installed (one query for all).
missing() {
  local installed p
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null |
    sed -n 's/ install ok installed$//p' || true)
  for p in "$@"; do
    grep -qxF "$p" <<<"$installed" || echo "$p"
  done
}

if [ "${1:-}" = --missing ]; then
  shift
  [ $# -gt 0 ] || set -- build fuzz full
  wanted=()
  for group in "$@"; do
    case $group in
      build) wanted+=("${build[@]}") ;;
      fuzz) wanted+=("${fuzz[@]}") ;;
      full) wanted+=("${full[@]}") ;;
      *) echo "deps.sh: no group $group (build, fuzz, full)" >&2; exit 2 ;;
    esac
  done
  absent=$(missing "${wanted[@]}")
  [ -z "$absent" ] || { echo "$absent"; exit 1; }
  exit 0
elif [ $# -gt 0 ]; then
  echo "usage: scripts/deps.sh [--missing build|fuzz|full...]" >&2
  exit 2
fi

mapfile -t absent < <(missing "${build[@]}" "${fuzz[@]}" "${full[@]}")
if [ ${#absent[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${absent[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${absent[@]}" >/dev/null
