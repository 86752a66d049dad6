#!/usr/bin/env bash
# Runs every test of brisquel from zero: installs what is missing, builds the
# client for the local test service's address, and runs the unit, desktop
# service, end-to-end, browser, install, Debian package, fuzz and
# benchmark-smoke tests through CTest; then builds again with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs the unit, desktop-service and
# end-to-end tests on that build. The end-to-end suite runs on X11 (e2e) and
# on a headless Wayland compositor (e2e_wayland, label wayland) in both
# passes; the benchmark's quick run on both displays in the first.
#   scripts/test.sh [ctest arguments]   e.g. -R unit to pick tests
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

address=http://127.0.0.1:47801/
build=${BRISQUEL_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DBRISQUEL_URL=$address >/dev/null
cmake --build "$build"

# The sanitizer build compiles at low priority while the first pass's tests
# run: most of their time is spent waiting on windows, pages and buses, so the
# two share the machine's cores instead of running one after the other.
sanitize=0
if [ "${BRISQUEL_SKIP_SANITIZERS:-}" != 1 ] && [ $# -eq 0 ]; then sanitize=1; fi
asan=${BRISQUEL_ASAN_BUILD:-build-asan}
asan_build=
if [ "$sanitize" = 1 ]; then
  cmake -S . -B "$asan" -G Ninja -DBRISQUEL_URL=$address -DBRISQUEL_SANITIZE=ON >/dev/null
  nice -n 15 cmake --build "$asan" -j 1 >"$asan/background-build.log" 2>&1 &
  asan_build=$!
  trap '[ -n "$asan_build" ] && kill "$asan_build" 2>/dev/null || true' EXIT
fi

rm -f "$build"/tests/e2e/summary-*.txt
status=0
# Tests that need the machine to themselves (the desktops, the package, the
# benchmark) are marked to run alone; the rest run two at a time.
ctest --test-dir "$build" --output-on-failure --timeout 1800 -j 2 "$@" || status=$?
# How many end-to-end tests ran on each display, and the benchmark's
# start-up and memory on each (CTest hides the output of tests that passed).
cat "$build"/tests/e2e/summary-*.txt 2>/dev/null || true
for display in x11 wayland; do
  results=$build/bench/results/latest.md
  [ "$display" = wayland ] && results=$build/bench/results-wayland/latest.md
  if [ -f "$results" ]; then
    echo "benchmark quick run on $display, light page:"
    for row in '| Figure' '| Start-up, cold' '| Start-up, warm' '| Memory after load'; do
      grep -m 1 -F "$row" "$results" || true
    done
  fi
done
if [ "$status" -ne 0 ]; then exit "$status"; fi

if [ "$sanitize" = 1 ]; then
  build_status=0
  wait "$asan_build" || build_status=$?
  asan_build=
  if [ "$build_status" -ne 0 ]; then cat "$asan/background-build.log"; exit "$build_status"; fi
  cmake --build "$asan"
  rm -f "$asan"/tests/e2e/summary-*.txt
  # GTK, fontconfig and the web engine keep process-lifetime allocations that
  # the leak checker would report at exit; leaks are checked on their own.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan" --output-on-failure --timeout 1800 \
    -E 'browser|install|fuzz|bench|package' || status=$?
  cat "$asan"/tests/e2e/summary-*.txt 2>/dev/null || true
  exit "$status"
fi
