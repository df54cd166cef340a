#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in build-fuzz and runs
# each for FUZZ_TIME seconds (default 180), then prints the executions and findings per target.
#   FUZZ_TIME=600 make fuzz              every target for ten minutes
#   FUZZ_TARGETS="yaml_writer" make fuzz  only the named targets
#   FUZZ_PARALLEL=2 make fuzz            two targets at a time (one core each)
# New inputs collect in build-fuzz/fuzz-corpus/<target> (the seeds in fuzz/corpus/ stay as
# they are); findings are written to build-fuzz/fuzz-findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD:-build-fuzz}
TIME=${FUZZ_TIME:-180}
PARALLEL=${FUZZ_PARALLEL:-1}
JOBS=${JOBS:-$(nproc)}
ROOT=$PWD

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DVELMORA_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets

TARGETS=${FUZZ_TARGETS:-$(ls fuzz/corpus)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

run_one() {
  local t=$1
  local work=$BUILD/fuzz-corpus/$t findings=$BUILD/fuzz-findings/$t
  mkdir -p "$work" "$findings"
  local dict=()
  if [[ -f fuzz/dict/$t.dict ]]; then
    dict=(-dict=fuzz/dict/$t.dict)
  else
    case $t in models | start_params | engine_lines | date_time) dict=(-dict=fuzz/json.dict) ;; esac
  fi
  "$BUILD/fuzz/fuzz_$t" "$work" "fuzz/corpus/$t" "${dict[@]}" -max_total_time="$TIME" -print_final_stats=1 \
    -rss_limit_mb=1024 -malloc_limit_mb=512 -timeout=10 -artifact_prefix="$findings/" \
    >"$BUILD/fuzz-findings/$t.log" 2>&1 || true
}

mkdir -p "$BUILD/fuzz-findings"
running=0
for t in $TARGETS; do
  echo "fuzzing $t for ${TIME}s"
  run_one "$t" &
  running=$((running + 1))
  if ((running >= PARALLEL)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
printf '\n%-16s %14s %10s %9s\n' target executions exec/s findings
for t in $TARGETS; do
  log=$BUILD/fuzz-findings/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=$(find "$BUILD/fuzz-findings/$t" -type f | wc -l)
  printf '%-16s %14s %10s %9s\n' "$t" "${runs:-?}" "${rate:-?}" "$found"
  if ((found > 0)) || [[ -z $runs ]]; then
    status=1
    echo "  see $ROOT/$log"
  fi
done
exit $status
