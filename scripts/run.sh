#!/usr/bin/env bash
# Starts Velmora with the bundled stand-in engine and a fresh data folder holding a sample profile.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
shift || true  # the rest goes to the program
DATA=$(mktemp -d /tmp/velmora-run.XXXXXX)
export VELMORA_DATA_DIR="$DATA"
if [[ -f samples/sample-profile.yaml ]]; then
  export VELMORA_SAMPLE_PROFILE="$PWD/samples/sample-profile.yaml"
fi
echo "Velmora data folder: $DATA"
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "no display found: starting on a virtual X server" >&2
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$BUILD/bin/Velmora" "$@"
fi
exec "$BUILD/bin/Velmora" "$@"
