#!/usr/bin/env bash
# Runs a journey test as the program meets a desktop: inside the X server and window manager
# of tests/shell/x11_session.sh, in a private D-Bus session (started with the temporary home's
# folders, so the services it starts use them too) with the accessibility bus, an unlocked
# keyring and GNOME's settings store (dconf).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} != --inside ]]; then
  scratch=$(mktemp -d /tmp/velmora-journeys.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
  export HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
  export XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export GSETTINGS_BACKEND=dconf QT_QPA_PLATFORM=xcb
  "$here/../shell/x11_session.sh" dbus-run-session -- "$0" --inside "$@"
  exit
fi
shift
printf 'velmora-test' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1 || true
"$@"
