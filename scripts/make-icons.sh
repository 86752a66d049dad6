#!/usr/bin/env bash
# Renders the application icons from the one drawing, icons/brisquel.svg.
#
#   scripts/make-icons.sh
#
# Writes into icons/:
#   32x32.png        window icon and tray image (compiled in as raw RGBA)
#   128x128.png      128 x 128
#   128x128@2x.png   256 x 256
#   icon.png         512 x 512
#   icon.ico         16, 24, 32, 48, 64 and 256 in one file
#
# Every PNG is 8-bit RGBA without metadata, so running the script again on an
# unchanged drawing yields the same bytes and no spurious diff. The outputs are
# committed; run this after editing the SVG and commit the results with it.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert, both installed by
# scripts/deps.sh.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
icons="$root/icons"
svg="$icons/brisquel.svg"

for tool in rsvg-convert convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-icons: $tool is missing; run scripts/deps.sh" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# render SIZE OUT: the drawing at SIZE x SIZE as a metadata-free 8-bit RGBA PNG.
render() {
  rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio "$svg" -o "$work/raw-$1.png"
  convert "$work/raw-$1.png" -strip -define png:exclude-chunks=date,time \
    -define png:bit-depth=8 -define png:color-type=6 "PNG32:$2"
}

render 32 "$icons/32x32.png"
render 128 "$icons/128x128.png"
render 256 "$icons/128x128@2x.png"
render 512 "$icons/icon.png"

ico_sizes=(16 24 32 48 64 256)
ico_parts=()
for size in "${ico_sizes[@]}"; do
  render "$size" "$work/ico-$size.png"
  ico_parts+=("$work/ico-$size.png")
done
convert "${ico_parts[@]}" -strip "$icons/icon.ico"

echo "make-icons: wrote 32x32.png 128x128.png 128x128@2x.png icon.png icon.ico into icons/" >&2
