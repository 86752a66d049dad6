#!/usr/bin/env bash
# The tests an ordinary user runs on a machine where the build dependencies
# are installed (`scripts/deps.sh`, once, by an administrator): no root, no
# apt, no new users, no network beyond loopback. It checks, without
# installing anything, that the packages are there; builds the client for the
# local test service's address into build-user/; and runs through CTest, one
# stage after the other: the unit tests, the layout of the C++ sources, the
# install and build-dependency checks, the desktop services and the GTK
# adapter on private buses, the fuzzers over their committed seeds (where
# clang and libFuzzer are installed), and the end-to-end suite on X11 (Xvfb
# and openbox), then on headless sway, each desktop and bus brought up by the
# harness as this user. At the end it says what it left out and why.
#   scripts/test-user.sh [ctest arguments]   e.g. -L unit to pick tests
# Arguments replace the stages with one CTest run, from which the tests that
# need root or the network (package, browser) stay out.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
  echo "test-user.sh is for an ordinary user; as root, scripts/test.sh runs every test" >&2
  exit 2
fi

source scripts/stages.sh
summary=
finish() {
  local status=$?
  stage_table "$status"
  [ -z "$summary" ] || echo "$summary"
  exit "$status"
}
trap finish EXIT

begin "dependencies (checked, not installed)"
if ! missing=$(bash scripts/deps.sh --missing build); then
  echo "Missing Debian packages: $(echo $missing)" >&2
  echo "An administrator installs them with: sudo scripts/deps.sh" >&2
  end 1
  exit 1
fi
fuzz=1
fuzz_missing=$(bash scripts/deps.sh --missing fuzz) || fuzz=0
end 0

address=http://127.0.0.1:47801/
build=${BRISQUEL_USER_BUILD:-build-user}
# As scripts/test.sh builds: line tables are all the debug information a
# test failure's backtrace needs, and the logic and its tests compile in
# batches.
build_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
             -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DBRISQUEL_UNITY_BUILD=ON)
# ccache where installed; CMake hands the launcher on to the fuzzers' build.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  build_flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
begin "build"
cmake -S . -B "$build" -G Ninja -DBRISQUEL_URL=$address "${build_flags[@]}" >/dev/null
nice -n 5 cmake --build "$build" -j 2
end 0

# Each stage's whole CTest output goes to a log, for the count at the end;
# the terminal gets what failed and CTest's summary, not a line per test that
# passed.
logs=$build/test-user-logs
rm -rf "$logs" "$build"/tests/e2e/summary-*.txt
mkdir -p "$logs"
status=0
run_ctest() {
  local name=$1 result
  shift
  begin "$name"
  set +e
  ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 1800 "$@" 2>&1 |
    tee "$logs/$(printf '%02d' ${#stages[@]}).log" |
    grep --line-buffered -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
  result=${PIPESTATUS[0]}
  set -e
  end "$result"
  if [ "$result" -ne 0 ]; then status=$result; fi
}

# Only the committed seeds, also when arguments pick the fuzzers.
export BRISQUEL_FUZZ_SEEDS_ONLY=1
if [ $# -gt 0 ]; then
  left_out='package|browser_title_bar_page'
  [ "$fuzz" = 1 ] || left_out+='|fuzz_readers'
  run_ctest "tests: $*" -j 2 -E "^($left_out)\$" "$@"
else
  run_ctest "unit, format, install, desktop, adapter" -j 2 \
    -L '^(unit|format|install|desktop|adapter)$'
  run_ctest "build dependencies" -R '^build_depends$'
  if [ "$fuzz" = 1 ]; then
    run_ctest "fuzzers over their seeds" -L '^fuzz$'
  fi
  run_ctest "e2e on X11 (Xvfb, openbox)" -R '^e2e$'
  run_ctest "e2e on Wayland (headless sway)" -R '^e2e_wayland$'
fi
# CTest hides the output of tests that passed: how many end-to-end tests ran
# on each display.
cat "$build"/tests/e2e/summary-*.txt 2>/dev/null || true

echo
echo "Left out (scripts/test.sh, as root, runs them all):"
[ "$fuzz" = 1 ] ||
  echo "  fuzzers: need clang and libFuzzer (missing: $(echo $fuzz_missing))"
if [ $# -eq 0 ]; then
  echo "  fuzzers' search: only the committed seeds run here (tests/fuzz/run.sh searches)"
  echo "  e2e on GNOME Shell and KWin: heavy desktops, optional (-L gnome, -L kde where installed)"
  echo "  benchmark quick run: needs Chromium and the machine to itself (label bench)"
  echo "  sanitizer pass: a second build with AddressSanitizer (-DBRISQUEL_SANITIZE=ON)"
fi
echo "  title bar page in a browser: needs Chromium and npm packages from the network"
echo "  Debian package: builds, installs and purges a .deb on this machine as root"

# CTest's own closing lines, added up over the stages.
read -r passed failed < <(sed -n 's/.*tests passed, \([0-9]*\) tests\? failed out of \([0-9]*\).*/\2 \1/p' \
  "$logs"/*.log 2>/dev/null | awk '{ run += $1; failed += $2 } END { print run - failed, failed + 0 }')
summary="tests: ${passed:-0} passed, ${failed:-0} failed"
exit "$status"
