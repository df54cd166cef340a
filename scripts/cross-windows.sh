#!/usr/bin/env bash
# Cross-builds the helper service Brisolan and its unit tests for Windows with mingw-w64
# (-static), then runs the tests under Wine in a fresh, temporary Wine prefix.
# Usage: scripts/cross-windows.sh [output-folder]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$(mkdir -p "${1:-$ROOT/build-windows}" && cd "${1:-$ROOT/build-windows}" && pwd)
CXX=${CXX_MINGW:-x86_64-w64-mingw32-g++-posix}
JOBS=${JOBS:-4}
WINE=/usr/lib/wine/wine64
command -v ccache >/dev/null && LAUNCH=ccache || LAUNCH=

# Boost, nlohmann and GoogleTest through a folder of links: never the host's whole /usr/include.
INC=$OUT/include
mkdir -p "$INC" "$OUT/obj" "$OUT/bin" "$OUT/generated"
for lib in boost nlohmann gtest; do ln -sfn "/usr/include/$lib" "$INC/$lib"; done
GTEST_SRC=/usr/src/googletest/googletest

# -Wno-mismatched-new-delete: Asio's coroutine frame allocator pairs its own operator new and
# delete, which GCC 12 misreads once inlined into our code.
FLAGS=(-std=c++20 -O1 -Wall -Wextra -Werror -Wno-mismatched-new-delete -isystem "$INC" -I "$ROOT/service" -I "$ROOT/tests/service"
       -D_WIN32_WINNT=0x0A00 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -DBOOST_ASIO_NO_DEPRECATED
       -DBOOST_BEAST_USE_STD_STRING_VIEW)
LIBS=(-static -lws2_32 -lmswsock -lbcrypt -ladvapi32 -lshell32)

HUB=(hub/command_line hub/engine_control hub/host_common hub/http_server hub/log_buffer hub/routes
     hub/sha256 hub/start_params windows/host_windows windows/platform_windows windows/sha256_bcrypt)
TESTS=(tst_service_parsing tst_service_log_buffer tst_service_http tst_service_engine_control)

compile() {  # source object [extra flags...]
  local src=$1 obj=$2; shift 2
  $LAUNCH "$CXX" "${FLAGS[@]}" "$@" -c "$src" -o "$obj"
}
export -f compile
export CXX LAUNCH
export FLAGS_STR="${FLAGS[*]}"

jobs=()
for s in "${HUB[@]}"; do jobs+=("$ROOT/service/$s.cpp|$OUT/obj/$(basename "$s").o|"); done
for s in "${TESTS[@]}"; do jobs+=("$ROOT/tests/service/$s.cpp|$OUT/obj/$s.o|"); done
jobs+=("$ROOT/tests/service/fake_engine.cpp|$OUT/obj/fake_engine.o|")
jobs+=("$GTEST_SRC/src/gtest-all.cc|$OUT/obj/gtest-all.o|-I$GTEST_SRC -w")
jobs+=("$GTEST_SRC/src/gtest_main.cc|$OUT/obj/gtest_main.o|-w")

echo "cross-windows: compiling ${#jobs[@]} units with $CXX"
printf '%s\n' "${jobs[@]}" | xargs -P "$JOBS" -I{} bash -c '
  IFS="|" read -r src obj extra <<< "{}"
  read -r -a flags <<< "$FLAGS_STR"
  $LAUNCH "$CXX" "${flags[@]}" $extra -c "$src" -o "$obj"'

HUB_OBJS=(); for s in "${HUB[@]}"; do HUB_OBJS+=("$OUT/obj/$(basename "$s").o"); done
TEST_OBJS=(); for s in "${TESTS[@]}"; do TEST_OBJS+=("$OUT/obj/$s.o"); done

# The shipped service: no Windows engine is built here, so it carries a digest nothing matches.
cat > "$OUT/generated/engine_digest.h" <<H
#pragma once
#define VELMORA_ENGINE_DIGEST "$(printf '0%.0s' $(seq 64))"
H
$LAUNCH "$CXX" "${FLAGS[@]}" -I "$OUT/generated" -c "$ROOT/service/main.cpp" -o "$OUT/obj/main.o"
"$CXX" -o "$OUT/bin/Brisolan.exe" "$OUT/obj/main.o" "${HUB_OBJS[@]}" "${LIBS[@]}"
"$CXX" -o "$OUT/bin/brisolan_fake_engine.exe" "$OUT/obj/fake_engine.o" "${LIBS[@]}"
"$CXX" -o "$OUT/bin/service_unit.exe" "${TEST_OBJS[@]}" "${HUB_OBJS[@]}" "$OUT/obj/gtest-all.o" "$OUT/obj/gtest_main.o" "${LIBS[@]}"
echo "cross-windows: built $OUT/bin/Brisolan.exe and $OUT/bin/service_unit.exe"

if [[ ${CROSS_BUILD_ONLY:-0} == 1 ]]; then exit 0; fi

# Run under Wine in a prefix of our own.
PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/brisolan-wine.XXXXXX")
cleanup() {
  WINEPREFIX=$PREFIX /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  rm -rf "$PREFIX"
}
trap cleanup EXIT
export WINEPREFIX=$PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The prefix is built before the first check: its set-up runs Wine programs of its own,
# which on a loaded machine can still be at work when the first program starts.
"$WINE" wineboot --init >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w || true
# Wine's service manager gives a starting service 10 s to reach it, and a loaded machine can
# take longer to start the process: 3 minutes. The manager reads this when it starts, so the
# session is ended once here and the next command starts a new one.
"$WINE" reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout /t REG_SZ /d 180000 /f \
  >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w || true

status=0
# Started outside the service manager, the service must refuse with "Error: " and exit 1.
set +e
"$WINE" "$OUT/bin/Brisolan.exe" >"$OUT/console.out" 2>"$OUT/console.err"
rc=$?
set -e
if [[ $rc -ne 1 ]] || ! grep -q '^Error: .*(os error 1063)' "$OUT/console.err"; then
  echo "cross-windows: Brisolan.exe from a console: exit $rc, stderr: $(cat "$OUT/console.err")"
  status=1
else
  echo "cross-windows: console start refused as expected: $(grep '^Error: ' "$OUT/console.err" | tr -d '\r')"
fi

# Under Wine's service manager: START_PENDING, then RUNNING with the API answering on the fixed
# port, and STOPPED with exit code 0 after STOP. Wine ends service processes once no other Wine
# process runs, so a stand-in engine keeps the session alive meanwhile. The port is fixed, so
# runs are serialised and skipped when something else already listens there.
scm_smoke() {
  local query state deadline
  if (exec 3<>/dev/tcp/127.0.0.1/47890) 2>/dev/null; then
    echo "cross-windows: port 47890 is in use; service-manager check skipped"
    return 0
  fi
  FAKE_ENGINE_DIR= "$WINE" "$OUT/bin/brisolan_fake_engine.exe" >/dev/null 2>&1 &
  local keep=$!
  local bin
  bin=$(printf 'Z:%s' "$OUT/bin/Brisolan.exe" | tr / '\\')
  "$WINE" sc create Brisolan binPath= "$bin" >/dev/null 2>&1
  local started
  started=$("$WINE" sc start Brisolan 2>/dev/null | tr -d '\r')
  local ok=1
  # The snapshot sc prints is START_PENDING or, on a quick start, already RUNNING.
  grep -Eq 'START_PENDING|RUNNING' <<<"$started" || { echo "cross-windows: the start was not accepted: $started"; ok=0; }
  deadline=$((SECONDS + 180))
  while ((SECONDS < deadline)); do
    state=$("$WINE" sc query Brisolan 2>/dev/null | tr -d '\r')
    grep -q 'RUNNING' <<<"$state" && break
    sleep 0.2
  done
  grep -q 'RUNNING' <<<"$state" || { echo "cross-windows: service not RUNNING: $state"; ok=0; }
  local ping
  ping=$(curl -s -m 10 http://127.0.0.1:47890/ping || true)
  [[ $ping =~ ^0{64}$ ]] || { echo "cross-windows: /ping under the service manager answered '$ping'"; ok=0; }
  "$WINE" sc stop Brisolan >/dev/null 2>&1 || true
  deadline=$((SECONDS + 180))
  while ((SECONDS < deadline)); do
    state=$("$WINE" sc query Brisolan 2>/dev/null | tr -d '\r')
    grep -q 'STOPPED' <<<"$state" && break
    sleep 0.2
  done
  grep -q 'STOPPED' <<<"$state" && grep -Eq 'WIN32_EXIT_CODE +: 0 ' <<<"$state" ||
    { echo "cross-windows: STOP did not end in STOPPED with exit code 0: $state"; ok=0; }
  # Port taken: the service reports STOPPED with its own exit code (the socket error). The
  # /ping connection above may linger in TIME_WAIT on the port, which a plain bind refuses;
  # another listener is still refused with SO_REUSEADDR.
  python3 -c '
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
for _ in range(300):
    try:
        s.bind(("127.0.0.1", 47890))
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("port 47890 stayed taken")
s.listen()
time.sleep(600)' &
  local holder=$!
  for _ in $(seq 300); do (exec 3<>/dev/tcp/127.0.0.1/47890) 2>/dev/null && break; sleep 0.1; done
  kill -0 "$holder" 2>/dev/null || { echo "cross-windows: could not take port 47890 for the taken-port check"; ok=0; }
  "$WINE" sc start Brisolan >/dev/null 2>&1 || true
  deadline=$((SECONDS + 180))
  while ((SECONDS < deadline)); do
    state=$("$WINE" sc query Brisolan 2>/dev/null | tr -d '\r')
    # RUNNING is reported only once the listener is bound, so it must never show here.
    grep -q 'RUNNING' <<<"$state" && { echo "cross-windows: RUNNING reported without a listener"; ok=0; }
    grep -q 'STOPPED' <<<"$state" && break
    sleep 0.2
  done
  kill "$holder" 2>/dev/null || true
  grep -Eq 'WIN32_EXIT_CODE +: 1066 ' <<<"$state" && grep -Eq 'SERVICE_EXIT_CODE +: 10048 ' <<<"$state" ||
    { echo "cross-windows: a taken port did not end in STOPPED with the socket error: $state"; ok=0; }
  "$WINE" sc delete Brisolan >/dev/null 2>&1 || true
  kill "$keep" 2>/dev/null || true
  [[ $ok == 1 ]] && echo "cross-windows: service manager: RUNNING, /ping answered, STOPPED (exit 0); taken port: STOPPED (1066/10048), never RUNNING"
  [[ $ok == 1 ]]
}
if command -v curl >/dev/null; then
  exec 9>"${TMPDIR:-/tmp}/brisolan-scm-smoke.lock"
  flock 9
  scm_smoke || status=1
  flock -u 9
fi

"$WINE" "$OUT/bin/service_unit.exe" ${GTEST_FILTER:+--gtest_filter=$GTEST_FILTER} || status=$?
exit $status
