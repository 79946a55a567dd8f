#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Runs apt-get as root, or through sudo for a normal user.
set -euo pipefail

packages=(
  cmake g++ make pkg-config qt6-base-dev libsystemd-dev dbus xvfb xauth openbox x11-utils x11-apps
  x11-xserver-utils xdotool imagemagick clang libclang-rt-14-dev python3-gi python3-xlib
  libgtest-dev libgmock-dev libbenchmark-dev locales fonts-liberation2
  librsvg2-bin help2man desktop-file-utils appstream dpkg-dev lintian file groff-base
  libglib2.0-bin at-spi2-core python3-pyatspi prometheus-cpp-dev prometheus
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
