#!/usr/bin/env bash
# Starts Velmora with the bundled stand-in engine the way a desktop would: with the user's own
# data folder, so settings, profiles and the single-instance lock hold from one run to the
# next. While no profile exists, the sample profile is imported. Further arguments go to the
# program; a link given to a second start is handed to the running one.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
shift || true  # the rest goes to the program
if [[ -f samples/sample-profile.yaml ]]; then
  export VELMORA_SAMPLE_PROFILE="$PWD/samples/sample-profile.yaml"
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "no display found: starting on a virtual X server" >&2
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$BUILD/bin/Velmora" "$@"
fi
exec "$BUILD/bin/Velmora" "$@"
