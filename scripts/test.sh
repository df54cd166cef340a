#!/usr/bin/env bash
# Runs every test of a build (`make test`: build-asan/, every library, program and test under
# AddressSanitizer and UBSan) through CTest inside a private D-Bus session with an unlocked
# keyring and an X server, after the checks of the tree.
# CTest's fuzz_replay runs every fuzz target once over its seeds in fuzz/corpus/ (seconds);
# `make fuzz` (scripts/fuzz.sh) is the long run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
JOBS=$(nproc)
ROOT=$PWD

cleanup() { [[ -n ${XVFB_PID:-} ]] && kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT

if [[ -z ${DISPLAY:-} ]]; then
  for n in $(seq 90 120); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      break
    fi
  done
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${DISPLAY#:} ]] && break; sleep 0.1; done
fi

status=0
# The tree's shape and format: the layer order of app/layers.txt, .clang-format, and no
# statement with co_await in a shape GCC 12 miscompiles, and no user-facing text outside the
# message catalogue.
python3 scripts/check_layout.py || status=1
bash scripts/check_format.sh || status=1
python3 scripts/check_coawait.py || status=1
python3 scripts/check_catalogue.py || status=1

# suite BUILD_DIR [CTEST_ARGS...]: the tests of one build in a private D-Bus session.
suite() {
  dbus-run-session -- bash -c '
    set -e
    # A fresh keyring folder: the daemon creates and unlocks its login keyring there without a prompt.
    export XDG_DATA_HOME=$(mktemp -d /tmp/velmora-test-data.XXXXXX)
    printf "velmora-test" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1 || true
    export VELMORA_KEYRING=1
    dir=$1
    shift
    ctest --test-dir "$dir" --output-on-failure --timeout 900 "$@"
  ' _ "$@"
}

# Most tests spend their time waiting for a process, a socket or a window: twice as many at once
# as there are processors. Under the sanitizers the data model's tests also look for leaks;
# elsewhere Qt's and the desktop libraries' own allocations kept until exit would drown the
# report (set per test in cmake/Velmora.cmake).
export UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=0
suite "$ROOT/$BUILD" -j "$((2 * JOBS))" || status=$?
exit $status
