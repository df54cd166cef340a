#!/usr/bin/env bash
# Runs a command on a private X server (a free display in 150-199) with the openbox window
# manager, so window-manager behaviour (minimise, always on top, maximise, moving and
# resizing) is real.
set -euo pipefail
xvfb=
wm=
cleanup() {
  [[ -n $wm ]] && kill "$wm" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
# Another session may take the same display at the same moment: a server that does not stay
# up was not ours, and the next number is tried.
display=
for n in $(shuf -i 150-199); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    kill -0 "$xvfb" 2>/dev/null || break
    [[ -e /tmp/.X11-unix/X$n ]] && break
    sleep 0.1
  done
  sleep 0.2
  if kill -0 "$xvfb" 2>/dev/null && [[ -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
  xvfb=
done
[[ -n $display ]] || { echo "no free X display" >&2; exit 1; }
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
# openbox owns the screen once it has set the _NET_SUPPORTING_WM_CHECK property. A server
# still settling can make it leave at once: it is started again, a few times.
for attempt in 1 2 3; do
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 300); do
    kill -0 "$wm" 2>/dev/null || break
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break 2
    sleep 0.1
  done
  kill "$wm" 2>/dev/null || true
  wm=
  [[ $attempt == 3 ]] && { echo "openbox did not start" >&2; exit 1; }
  sleep 0.5
done
"$@"
