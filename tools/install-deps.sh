#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs to build, run and test.
# Runs apt-get only when something is missing, so repeated builds stay fast.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-multimedia-dev qt6-tools-dev libqt6svg6-dev
  libgl1-mesa-dev libzip-dev libsodium-dev libjpeg-dev qtkeychain-qt6-dev libcpp-httplib-dev libsqlite3-dev
  zip unzip python3 xvfb xauth x11-utils imagemagick dbus dbus-x11 gnome-keyring libsecret-tools
  fonts-dejavu-core fonts-liberation curl tzdata
  fontconfig qt6-qpa-plugins libgl1-mesa-dri
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
