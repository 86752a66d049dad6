#!/usr/bin/env bash
# Installs every Debian package that building, running and testing brisquel
# needs. Idempotent: when everything is present it installs nothing.
set -euo pipefail

packages=(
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
  # and on GNOME Shell, headless: its window manager's focus rules, its dash
  # and its own notification server (gjs runs the shell's scripts)
  gnome-shell gjs
  # and on KWin, Plasma's window manager, headless (e2e_kde): 134 packages,
  # 36 MB to fetch, 167 MB installed. Plasma's shell for test_plasma.py is
  # left out (a further 516 MB: kded5 plasma-workspace plasma-desktop
  # qtwayland5); the test says so when it skips
  kwin-wayland
  fonts-dejavu-core
  # icons and desktop integration checks
  librsvg2-bin desktop-file-utils appstream
  # title bar page tests in a real browser
  chromium
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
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
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
