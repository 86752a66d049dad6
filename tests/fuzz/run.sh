#!/usr/bin/env bash
# Builds the fuzzers with clang++ and runs each for a while over a working
# copy of its committed seed corpus.
#
#   tests/fuzz/run.sh [seconds-per-target] [target...]
#
# With BRISQUEL_FUZZ_SEEDS_ONLY=1 it searches nothing: each fuzzer runs every
# committed seed once (its checks included), whatever the seconds say.
#
# The build goes to build-fuzz/ at the top of the repository, or to
# $BRISQUEL_FUZZ_BUILD. Inputs found interesting are kept in that build
# directory's corpus/<target>/ (so later runs go on from them), never in the
# committed corpus; crashes land in its artifacts/<target>/. Fails when any
# target finds a crash, a leak, a timeout or a failed check.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-30}
[ $# -gt 0 ] && shift
build=${BRISQUEL_FUZZ_BUILD:-$root/build-fuzz}
cxx=${BRISQUEL_FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx is missing; run scripts/deps.sh" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j2

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets <"$build/fuzz_targets.txt"
fi

# report TARGET LOG: one line of libFuzzer's final statistics.
report() {
  local log=$2 done_line runs speed cov ft corp
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")
  printf '%-16s %12s %10s %8s %8s %8s\n' "$1" "${runs:--}" "${speed:--}" "${cov:--}" \
    "${ft:--}" "${corp:--}"
}

failed=()
printf '%-16s %12s %10s %8s %8s %8s\n' target runs execs/s cov ft corpus
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  fuzzer="$build/${target}_fuzzer"
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/logs/$target.log"
  mkdir -p "$artifacts" "$(dirname "$log")"
  limits=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/")

  status=0
  if [ "${BRISQUEL_FUZZ_SEEDS_ONLY:-}" = 1 ]; then
    # Files as arguments: each runs once, and no corpus is written.
    seeds=("$here/corpus/$target"/*)
    "$fuzzer" "${limits[@]}" "${seeds[@]}" >"$log" 2>&1 || status=$?
    printf '%-16s %12s %10s %8s %8s %8s\n' "$target" "$(grep -c '^Executed ' "$log")" - - - \
      "${#seeds[@]}"
  else
    mkdir -p "$corpus"
    # Seeds are copied in; the committed corpus is only ever read.
    cp -n "$here/corpus/$target"/* "$corpus"/ 2>/dev/null || true
    options=(-max_total_time="$seconds" -print_final_stats=1 "${limits[@]}")
    [ -f "$here/dict/$target.dict" ] && options+=(-dict="$here/dict/$target.dict")
    "$fuzzer" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
    report "$target" "$log"
  fi

  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "fuzz: $target failed (status $status); log $log, inputs in $artifacts" >&2
    grep -E -A30 'check failed|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error' \
      "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]}" >&2
  exit 1
fi
