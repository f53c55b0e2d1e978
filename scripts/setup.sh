#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# As root it installs what is missing; otherwise it prints the apt-get line and fails
# when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev libgl-dev
  libsdl2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  libpixman-1-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  zlib1g-dev libpng-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils dbus-daemon
  ffmpeg lua5.4 luajit time
  qt6-translations-l10n desktop-file-utils man-db gettext
  python3-websockets libespeak-ng-dev espeak-ng-data
  qt6-l10n-tools appstream lintian fakeroot dpkg-dev libxml2-utils shared-mime-info
  fonts-dejavu-core fonts-unfonts-core fonts-wqy-zenhei
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
