#!/usr/bin/env bash
# Runs every test of brisquel from zero: installs what is missing, builds the
# client for the local test service's address, and runs the unit, desktop
# service, end-to-end, browser, install, Debian package, fuzz and
# benchmark-smoke tests through CTest; then builds again with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs the unit, desktop-service and
# end-to-end tests on that build.
#   scripts/test.sh [ctest arguments]   e.g. -R unit to pick tests
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

address=http://127.0.0.1:47801/
build=${BRISQUEL_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DBRISQUEL_URL=$address >/dev/null
cmake --build "$build"
rm -f "$build"/tests/e2e/summary-*.txt
status=0
ctest --test-dir "$build" --output-on-failure --timeout 1800 "$@" || status=$?
# How many end-to-end tests ran on each display (CTest hides the output of
# tests that passed).
cat "$build"/tests/e2e/summary-*.txt 2>/dev/null || true
if [ "$status" -ne 0 ]; then exit "$status"; fi

if [ "${BRISQUEL_SKIP_SANITIZERS:-}" != 1 ] && [ $# -eq 0 ]; then
  asan=${BRISQUEL_ASAN_BUILD:-build-asan}
  cmake -S . -B "$asan" -G Ninja -DBRISQUEL_URL=$address -DBRISQUEL_SANITIZE=ON >/dev/null
  cmake --build "$asan"
  # GTK, fontconfig and the web engine keep process-lifetime allocations that
  # the leak checker would report at exit; leaks are checked on their own.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan" --output-on-failure --timeout 1800 \
    -E 'browser|install|fuzz|bench|package'
fi
