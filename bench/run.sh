#!/usr/bin/env bash
# Benchmarks brisquel against the floor shell (bench/floor.c) and Chromium in
# app mode, in one run under Xvfb, openbox and a private session bus, against
# a local test service. See bench/README.md.
#
#   bench/run.sh [--quick] [--runs N] [--idle SECONDS] [--pages light,heavy,app]
#                [--only NAMES] [--variant 'NAME KIND [BINARY] [VAR=VALUE ...]']
#                [--sandbox-arm] [--out DIR] [--wayland]
#   bench/run.sh --hidden-hour [--hidden-seconds N] [--only NAMES]
#   bench/run.sh --prepare-only   builds the floor and installs the real
#                                 application, for runs side by side
#
# The app page is a real application from a pinned npm package
# (bench/realapp), installed here when missing; without it that page is left
# out with the reason.
#
# --wayland measures on a headless sway instead of Xvfb (brisquel and the
# floor; Chromium is not run there). sway refuses root, so as root the run
# drops to the unprivileged user brisquel-bench, made on first use.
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
prepare_only=0
[ "${1:-}" = --prepare-only ] && prepare_only=1
if [ "$prepare_only" = 1 ]; then
  :
elif [ -n "${BENCH_BRISQUEL:-}" ]; then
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

# The real application's page, from its pinned package; without it the
# benchmark leaves that page out and says why.
app=()
if app_root=$(bash bench/realapp/setup.sh); then
  app=(--app-root "$app_root")
else
  echo "bench: the real application cannot be installed; its page is left out" >&2
fi
# What runs side by side share (the floor, the application) is ready now.
[ "$prepare_only" = 1 ] && exit 0

wayland=0
args=()
for arg in "$@"; do
  if [ "$arg" = --wayland ]; then wayland=1; else args+=("$arg"); fi
done
bench=(/usr/bin/python3 bench/bench.py --url "$url" --brisquel "$brisquel" --floor "$floor"
  --build-type "$build_type" "${app[@]}")

if [ "$wayland" = 0 ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session -- "${bench[@]}" "${args[@]}"
fi

out=$root/bench/results/wayland
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[$i]}" = --out ]; then out=${args[$((i + 1))]}; fi
done
mkdir -p "$out"
runtime=$(mktemp -d /tmp/brisquel-bench-runtime.XXXXXX)
trap 'rm -rf "$runtime"' EXIT
drop=()
if [ "$(id -u)" = 0 ]; then
  user=brisquel-bench
  id "$user" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$user"
  chown "$user:" "$runtime" "$out"
  drop=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
fi
chmod 700 "$runtime"
# The checkout belongs to another user; git names the commit all the same.
"${drop[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  HOME=/nonexistent XDG_RUNTIME_DIR="$runtime" \
  GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0="$root" \
  dbus-run-session -- "${bench[@]}" --display wayland --out "$out" "${args[@]}"
