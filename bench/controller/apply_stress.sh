#!/usr/bin/env bash
# Runs bench_apply_stress on a loaded machine: LOAD busy processes (default: twice the number of
# processors) spin beside it and end with it. The machine's load average is printed before and
# after. Usage: bench/controller/apply_stress.sh [BUILD] [ROUNDS] [PROXIES] [CAP_S]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
shift || true
LOAD=${LOAD:-$(($(nproc) * 2))}
pids=()
stop_load() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_load EXIT
for ((i = 0; i < LOAD; i++)); do
  (while :; do :; done) &
  pids+=($!)
done
echo "added load: $LOAD busy processes; $(uptime)"
code=0
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/bench/bench_apply_stress" "$@" || code=$?
echo "after: $(uptime)"
exit $code
