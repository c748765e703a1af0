#!/usr/bin/env bash
# Runs every fuzz target of fuzz/ for SECONDS each (default 300) from its seed corpus.
# Builds them first with clang in $FUZZ_BUILD_DIR (default build-fuzz). New inputs the fuzzer
# finds go to $FUZZ_BUILD_DIR/corpus/<target>, crashes, hangs and leaks to
# $FUZZ_BUILD_DIR/artifacts/<target>; the seeds in the repository are never written.
# Exits non-zero when any target found a fault. FUZZ_TARGETS="a b" runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-300}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${FUZZ_BUILD_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}

if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DBRINDLE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" >/dev/null

targets=${FUZZ_TARGETS:-$(ls fuzz/corpus)}
failed=()
printf '%-16s %10s %8s %s\n' target executions corpus result
for t in $targets; do
  exe="$BUILD/fuzz/fuzz_$t"
  [[ -x "$exe" ]] || { echo "missing fuzz target $t" >&2; failed+=("$t"); continue; }
  work="$BUILD/corpus/$t" art="$BUILD/artifacts/$t"
  mkdir -p "$work" "$art"
  log="$BUILD/fuzz_$t.log"
  # The probe reads media: larger inputs, and more time for the media libraries, which are not
  # instrumented and run slowly under the fuzzer's comparison hooks. Over the time-out is a hang.
  max_len=16384 limit=10
  [[ $t == probe ]] && max_len=65536 limit=25
  status=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$exe" -max_total_time="$SECONDS_EACH" -timeout="$limit" -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$art/" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  size=$(ls "$work" | wc -l)
  # A time-out on a loaded machine is checked again alone: only one that repeats is a hang.
  result=clean
  if ((status)) && grep -q 'ERROR: libFuzzer: timeout' "$log"; then
    slow=$(ls -t "$art"/timeout-* 2>/dev/null | head -1)
    if [[ -n $slow ]] && timeout "$limit" "$exe" "$slow" >/dev/null 2>&1; then
      status=0
      result="clean (a time-out under load did not repeat alone: $slow)"
    fi
  fi
  if ((status)); then
    result="FAULT (exit $status, see $log and $art)"
    failed+=("$t")
  fi
  printf '%-16s %10s %8s %s\n' "$t" "$runs" "$size" "$result"
done
if ((${#failed[@]})); then
  echo "fuzz faults in: ${failed[*]}" >&2
  exit 1
fi
