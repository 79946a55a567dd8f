#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing,
# and generates the German locale that the tests of the translation run in. Runs apt-get and
# locale-gen as root, or through sudo for a normal user.
set -euo pipefail

packages=(
  cmake g++ make pkg-config qt6-base-dev libsystemd-dev dbus xvfb xauth openbox x11-utils x11-apps
  x11-xserver-utils xdotool imagemagick clang libclang-rt-14-dev clang-format python3-gi
  python3-xlib libgtest-dev libgmock-dev libbenchmark-dev locales fonts-liberation2 fonts-dejavu-core
  librsvg2-bin help2man desktop-file-utils appstream dpkg-dev lintian file groff-base
  libglib2.0-bin at-spi2-core python3-pyatspi openssh-server openssh-client systemd
  qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n
  prometheus-cpp-dev prometheus
)
locale=de_DE.UTF-8

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
have_locale() {
  locale -a 2>/dev/null | grep -qix "${locale/UTF-8/utf8}"
}
[ ${#missing[@]} -eq 0 ] && have_locale && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "Installing these packages, or the locale $locale, needs root: ${missing[*]}" >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
if ! have_locale; then
  echo "Generating the locale $locale"
  "${as_root[@]}" sed -i "s/^# *\($locale UTF-8\)/\1/" /etc/locale.gen
  grep -q "^$locale UTF-8" /etc/locale.gen || echo "$locale UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen >/dev/null
fi
