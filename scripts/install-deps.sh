#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing,
# and generates the German locale that the tests of the translation run in. Runs apt-get and
# locale-gen as root, or through sudo for a normal user.
set -euo pipefail

packages=(
  git cmake g++ make pkg-config qt6-base-dev libsystemd-dev dbus xvfb xauth openbox x11-utils
  x11-apps x11-xserver-utils xdotool imagemagick clang libclang-rt-14-dev clang-format python3-gi
  python3-xlib libgtest-dev libgmock-dev libbenchmark-dev locales fonts-liberation2 fonts-dejavu-core
  librsvg2-bin help2man desktop-file-utils appstream dpkg-dev lintian file groff-base
  libglib2.0-bin at-spi2-core python3-pyatspi openssh-server openssh-client systemd
  qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n
  prometheus-cpp-dev libmicrohttpd-dev prometheus slowhttptest gnuplot-nox python3-pandas
  python3-matplotlib build-essential debhelper ninja-build blhc mandoc
  vde-switch vde-wirefilter
)
locale=de_DE.UTF-8
# These are here only for programs that the tests start themselves, on loopback (sshd and
# prometheus): when this script installs them, the system services they come with are neither
# started nor enabled, so that no server is left listening on the machine.
declare -A service_of=([openssh-server]=ssh [prometheus]=prometheus)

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
  servers=()
  services=()
  others=()
  for package in "${missing[@]}"; do
    if [ -n "${service_of[$package]:-}" ]; then
      servers+=("$package")
      services+=("${service_of[$package]}")
    else
      others+=("$package")
    fi
  done
  install() {
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
      "$@"
  }
  "${as_root[@]}" apt-get update -qq
  [ ${#others[@]} -eq 0 ] || install "${others[@]}"
  if [ ${#servers[@]} -gt 0 ]; then
    # An install of their own, with a policy-rc.d that denies every start in place (unless the
    # machine has one already), so that only their services are held back.
    policy=/usr/sbin/policy-rc.d
    if [ ! -e $policy ]; then
      trap '"${as_root[@]}" rm -f '"$policy" EXIT
      printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee $policy >/dev/null
      "${as_root[@]}" chmod 755 $policy
    fi
    install "${servers[@]}"
    if command -v systemctl >/dev/null 2>&1; then
      "${as_root[@]}" systemctl disable --quiet "${services[@]}" 2>/dev/null || true
    fi
  fi
fi
if ! have_locale; then
  echo "Generating the locale $locale"
  "${as_root[@]}" sed -i "s/^# *\($locale UTF-8\)/\1/" /etc/locale.gen
  grep -q "^$locale UTF-8" /etc/locale.gen || echo "$locale UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen >/dev/null
fi
