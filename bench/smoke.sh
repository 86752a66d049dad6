#!/usr/bin/env bash
# The benchmark's quick run on X11 and on Wayland side by side, then the check
# that each left every figure. Each display has a client built for a service
# address of its own, its own display server and bus, so nothing is shared
# but the processors; the smoke judges no speed.
#   bench/smoke.sh OUT X11_CLIENT X11_URL WAYLAND_CLIENT WAYLAND_URL
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
mkdir -p "$out"

# Both runs would otherwise build the floor and install the real application
# at once; the first run's preparation is done here, once.
bash "$root/bench/run.sh" --prepare-only || exit $?

BENCH_BRISQUEL=$2 BENCH_URL=$3 bash "$root/bench/run.sh" --quick --out "$out/results" \
  >"$out/smoke-x11.log" 2>&1 &
x11=$!
BENCH_BRISQUEL=$4 BENCH_URL=$5 bash "$root/bench/run.sh" --quick --wayland \
  --out "$out/results-wayland" >"$out/smoke-wayland.log" 2>&1 &
wayland=$!
status=0
for run in "x11 $x11 results" "wayland $wayland results-wayland"; do
  read -r display pid results <<<"$run"
  result=0
  wait "$pid" || result=$?
  echo "=== benchmark quick run on $display (exit $result)"
  cat "$out/smoke-$display.log"
  /usr/bin/python3 "$root/bench/check_results.py" "$out/$results/latest.json" || result=$?
  [ "$result" -ne 0 ] && status=$result
done
exit "$status"
