#!/usr/bin/env bash
# Installs a configured build into a scratch prefix and checks what the desktop
# sees: a valid launcher entry and AppStream file, the icons at their sizes, and
# the autostart entry exactly when the build asked for it.
#   check-install.sh BUILD_DIR
set -euo pipefail

build="$1"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
id=app.brisquel.desktop
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$stage" >/dev/null

desktop="$stage/share/applications/$id.desktop"
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "launcher entry does not validate"
  grep -qx 'Exec=brisquel' "$desktop" || fail "launcher entry does not run brisquel"
  grep -qx "Icon=$id" "$desktop" || fail "launcher entry names another icon"
  grep -qx 'StartupWMClass=app.brisquel.desktop' "$desktop" || fail "launcher entry misses the window class"
else
  fail "no launcher entry at share/applications/$id.desktop"
fi

metainfo="$stage/share/metainfo/$id.metainfo.xml"
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >/dev/null || fail "metainfo does not validate"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "metainfo does not launch $id.desktop"
  grep -q '<release version="1.2.1"' "$metainfo" || fail "metainfo lacks release 1.2.1"
else
  fail "no metainfo at share/metainfo/$id.metainfo.xml"
fi

for size in 32 128 256 512; do
  icon="$stage/share/icons/hicolor/${size}x${size}/apps/$id.png"
  if [ -f "$icon" ]; then
    got="$(identify -format '%w x %h, %[channels]' "$icon")"
    [ "$got" = "$size x $size, srgba" ] || fail "$icon is $got, not $size x $size RGBA"
  else
    fail "no ${size}x${size} icon"
  fi
done
svg="$stage/share/icons/hicolor/scalable/apps/$id.svg"
if [ -f "$svg" ]; then
  rendered="$(rsvg-convert --width 48 --height 48 "$svg" | identify -format '%w x %h' -)"
  [ "$rendered" = "48 x 48" ] || fail "scalable icon does not render"
else
  fail "no scalable icon"
fi

autostart="$stage/etc/xdg/autostart/$id.desktop"
if grep -q '^BRISQUEL_INSTALL_AUTOSTART:BOOL=ON$' "$build/CMakeCache.txt"; then
  if [ -f "$autostart" ]; then
    desktop-file-validate "$autostart" || fail "autostart entry does not validate"
    grep -qx 'Exec=brisquel --background' "$autostart" || fail "autostart does not start in the background"
  else
    fail "autostart requested but not installed"
  fi
elif [ -e "$autostart" ]; then
  fail "autostart installed without being requested"
fi

if [ "$failures" -ne 0 ]; then
  echo "install check: $failures problem(s)" >&2
  exit 1
fi
echo "install check: desktop entry, metainfo, icons and autostart are in place"
