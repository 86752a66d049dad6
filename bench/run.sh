#!/usr/bin/env bash
# Benchmarks brisquel against the floor shell (bench/floor.c) and Chromium in
# app mode, in one run under Xvfb, openbox and a private session bus, against
# a local test service. See bench/README.md.
#
#   bench/run.sh [--quick] [--runs N] [--idle SECONDS] [--pages light,heavy]
#                [--only NAMES] [--variant 'NAME KIND [BINARY] [VAR=VALUE ...]']
#                [--out DIR]
#
# Environment: BENCH_PORT (default 38517) the test service's port;
# BENCH_BUILD (default build-bench) where brisquel and the floor are built;
# BENCH_BRISQUEL with BENCH_URL use an already built client and the address
# it was built for instead of building one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh

build=${BENCH_BUILD:-$root/build-bench}
if [ -n "${BENCH_BRISQUEL:-}" ]; then
  brisquel=$BENCH_BRISQUEL
  url=${BENCH_URL:?BENCH_URL names the address BENCH_BRISQUEL was built for}
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$(dirname "$brisquel")/CMakeCache.txt" 2>/dev/null || true)
else
  url=http://127.0.0.1:${BENCH_PORT:-38517}/
  cmake -S . -B "$build" -G Ninja -DBRISQUEL_URL="$url" -DBRISQUEL_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target brisquel
  brisquel=$build/brisquel
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
fi

floor=$build/floor/floor
if [ ! -x "$floor" ] || [ bench/floor.c -nt "$floor" ]; then
  mkdir -p "$build/floor"
  # shellcheck disable=SC2046
  cc -O2 -g -Wall -Wextra -Werror -o "$floor" bench/floor.c \
    $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
fi

exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 bench/bench.py \
  --url "$url" --brisquel "$brisquel" --floor "$floor" --build-type "$build_type" "$@"
