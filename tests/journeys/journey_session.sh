#!/usr/bin/env bash
# Runs a journey test as the program meets a desktop: inside the X server and window manager
# of tests/shell/x11_session.sh, in a private D-Bus session with the accessibility bus, an
# unlocked keyring and GNOME's settings store (dconf) of a temporary home.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} != --inside ]]; then
  exec "$here/../shell/x11_session.sh" dbus-run-session -- "$0" --inside "$@"
fi
shift
scratch=$(mktemp -d /tmp/velmora-journeys.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
export GSETTINGS_BACKEND=dconf QT_QPA_PLATFORM=xcb
printf 'velmora-test' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1 || true
"$@"
