#!/usr/bin/env bash
# Runs every test of brisquel from zero: installs what is missing, builds the
# client for the local test service's address, and runs the unit, desktop
# service, end-to-end, browser, install, build-dependency, Debian package,
# fuzz and benchmark-smoke tests through CTest; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit,
# desktop-service and end-to-end tests on that build. The end-to-end suite
# runs on X11 (e2e) and on a headless Wayland compositor (e2e_wayland, label
# wayland), side by side where each run can have a network namespace of its
# own (as root); on the sanitizer build the Wayland run takes only the tests
# whose client code differs by display. The benchmark's quick run is on both
# displays in the first pass. At the end a table gives each stage's wall
# time, so a slow stage shows in every log.
#   scripts/test.sh [ctest arguments]   e.g. -L unit to pick tests
# It needs root (or sudo) and Debian's archive; scripts/test-user.sh is the
# command for an ordinary user without either.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/stages.sh
background=
finish() {
  local status=$?
  # The builds run in a process group of their own: their compilers go too.
  [ -n "$background" ] && kill -- -"$background" 2>/dev/null || true
  stage_table "$status"
  exit "$status"
}
trap finish EXIT

begin "dependencies"
bash scripts/deps.sh
end 0

address=http://127.0.0.1:47801/
build=${BRISQUEL_TEST_BUILD:-build-test}
# Line tables are all the debug information a test failure's backtrace or a
# sanitizer's report needs; full debug information costs a sixth of the
# compile time. The sanitizers' build is at -O1, as they are meant to run.
# Both build from zero, so the logic and its tests compile in batches.
build_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
             -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DBRISQUEL_UNITY_BUILD=ON)
asan_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DBRISQUEL_UNITY_BUILD=ON)
begin "build"
cmake -S . -B "$build" -G Ninja -DBRISQUEL_URL=$address "${build_flags[@]}" >/dev/null
cmake --build "$build"
end 0

# The sanitizer build, then the package's build, compile at low priority
# while the first pass's tests run: most of the end-to-end tests' time is
# spent waiting on windows, pages and buses, so the builds take the
# processors they leave idle instead of running after them. The package
# test takes that build only if it was made from this very tree.
sanitize=0
if [ "${BRISQUEL_SKIP_SANITIZERS:-}" != 1 ] && [ $# -eq 0 ]; then sanitize=1; fi
asan=${BRISQUEL_ASAN_BUILD:-build-asan}
package_work=$build/tests/package/work
if [ "$sanitize" = 1 ]; then
  cmake -S . -B "$asan" -G Ninja -DBRISQUEL_URL=$address -DBRISQUEL_SANITIZE=ON \
    "${asan_flags[@]}" >/dev/null
fi
if [ $# -eq 0 ]; then
  rm -f "$asan/background-build.status"
  setsid nice -n 15 bash -c '
    if [ "$1" = 1 ]; then
      status=0
      cmake --build "$2" -j 2 >"$2/background-build.log" 2>&1 || status=$?
      echo "$status" >"$2/background-build.status"
    fi
    # A failure here shows again, in full, when the package test builds.
    /usr/bin/python3 tests/package/build_package.py "$3" "$4" \
      >"$(dirname "$3")/background-build.log" 2>&1 || true
  ' background-builds "$sanitize" "$asan" "$package_work" "$address" &
  background=$!
fi

# run_ctest NAME CTEST-ARGUMENTS...: one stage; the status joins $status.
status=0
run_ctest() {
  local name=$1 result=0
  shift
  begin "$name"
  ctest --output-on-failure --timeout 1800 "$@" || result=$?
  end "$result"
  if [ "$result" -ne 0 ]; then status=$result; fi
}

rm -f "$build"/tests/e2e/summary-*.txt
if [ $# -gt 0 ]; then
  run_ctest "tests: $*" --test-dir "$build" -j 2 "$@"
else
  # In stages, so that the desktops never share the machine with a
  # build: the short tests beside the fuzzers' clang build first, then the
  # end-to-end runs on the desktops side by side (X11, sway, GNOME Shell and
  # KWin, each where installed: most of their time is spent waiting on
  # windows and pages), then the package and the benchmark, which each need
  # the machine alone.
  desktops='^(e2e|e2e_wayland|e2e_gnome|e2e_kde)$'
  run_ctest "first pass: unit, checks, browser, fuzz" --test-dir "$build" -j 2 \
    -E "$desktops|^package$|^bench_smoke"
  run_ctest "first pass: e2e on X11, Wayland, GNOME, KDE" --test-dir "$build" -j 3 -R "$desktops"
  begin "background builds: wait for the rest"
  wait "$background" || true
  background=
  end 0
  run_ctest "first pass: Debian package" --test-dir "$build" -R '^package$'
  run_ctest "first pass: benchmark quick runs" --test-dir "$build" -R '^bench_smoke'
fi
# How many end-to-end tests ran on each display, and the benchmark's
# start-up and memory on each (CTest hides the output of tests that passed).
cat "$build"/tests/e2e/summary-*.txt 2>/dev/null || true
for display in x11 wayland; do
  results=$build/bench/results/latest.md
  [ "$display" = wayland ] && results=$build/bench/results-wayland/latest.md
  if [ -f "$results" ]; then
    echo "benchmark quick run on $display, light page (beside the other display's):"
    for row in '| Figure' '| Start-up, cold' '| Start-up, warm' '| Memory after load'; do
      grep -m 1 -F "$row" "$results" || true
    done
  fi
done
if [ "$status" -ne 0 ]; then exit "$status"; fi

if [ "$sanitize" = 1 ]; then
  begin "sanitizer build: check"
  build_status=$(cat "$asan/background-build.status" 2>/dev/null || echo 1)
  if [ "$build_status" -ne 0 ]; then cat "$asan/background-build.log"; exit "$build_status"; fi
  cmake --build "$asan"
  end 0
  rm -f "$asan"/tests/e2e/summary-*.txt
  # GTK, fontconfig and the web engine keep process-lifetime allocations that
  # the leak checker would report at exit; leaks are checked on their own.
  # tests/ubsan.supp names the one false report the engine's own code causes.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/ubsan.supp \
    run_ctest "sanitizer pass" --test-dir "$asan" -j 2 \
    -E 'browser|install|fuzz|bench|package|build_depends'
  cat "$asan"/tests/e2e/summary-*.txt 2>/dev/null || true
fi
exit "$status"
