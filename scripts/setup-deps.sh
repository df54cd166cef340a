#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, runs and tests with.
# Idempotent: packages already present are skipped without touching apt.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3 file clang-format lld
  # fuzz targets (libFuzzer, sanitizers)
  clang libclang-rt-14-dev
  # Qt and Qt-based libraries
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins qt6-translations-l10n
  libxkbcommon-dev libgl-dev qcoro-qt6-dev libqscintilla2-qt6-dev qtkeychain-qt6-dev
  # other libraries
  nlohmann-json3-dev libsimdjson-dev libyaml-cpp-dev libmozjs-102-dev
  libzip-dev zipcmp zipmerge ziptool libzxing-dev
  libboost-dev libnghttp2-dev libssl-dev
  libxcb1-dev libxcb-keysyms1-dev
  # the system proxy on GNOME (the tool and its schemas)
  libglib2.0-bin gsettings-desktop-schemas
  # tests
  libgtest-dev libgmock-dev xvfb openbox xauth dbus dbus-x11 gnome-keyring libsecret-tools
  apache2 curl procps xdotool x11-utils trayer at-spi2-core dconf-gsettings-backend dconf-service
  # cross build of the Windows layers and the helper service
  mingw-w64 wine64
  # fonts bundled or used for rendering
  fonts-roboto fonts-jetbrains-mono fonts-noto-color-emoji fonts-noto-cjk
  fonts-material-design-icons-iconfont
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "setup-deps: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
