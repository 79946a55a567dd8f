#!/usr/bin/env bash
# Installs the Debian packages on this machine, checks them as installed, and removes them:
# the files are where dpkg says, the installed monitor runs from /usr/bin on a private X server
# and bus whose service folder is the system's, and Start (--start) activates
# /usr/bin/velmora-sim through its installed D-Bus service file. Needs root (apt-get).
# Usage: scripts/check-install.sh   (builds the packages first with scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/package.sh >/dev/null
debs=(build/packages/tavrel-monitor_*.deb build/packages/velmora-sim_*.deb)
echo "== apt-get install ${debs[*]}"
# Recommends stay out (qt6-wayland is not needed on X11); both packages are named.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${debs[@]/#/./}" >/dev/null
trap 'echo "== apt-get remove"; DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq \
  tavrel-monitor velmora-sim >/dev/null' EXIT

dpkg -L tavrel-monitor velmora-sim | grep -E '^/usr/(bin|share/(applications|metainfo|dbus-1|man))/'
/usr/bin/tavrel-monitor --version
/usr/bin/velmora-sim --version

echo "== the installed monitor, started with --start, on a private X server and bus"
scripts/session.sh --x11 --bus --services /usr/share/dbus-1/services bash -c '
  set -euo pipefail
  /usr/bin/tavrel-monitor --start &
  monitor=$!
  trap "kill $monitor 2>/dev/null || true" EXIT
  scripts/wait-for-window.sh "^Tavrel Monitor$" >/dev/null
  for _ in $(seq 100); do
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID ZEB2.OLE 2>/dev/null |
      grep -oE "[0-9]+,\)" | tr -d ",)" || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "${pid:-}" ] || { echo "FAIL: nothing owns ZEB2.OLE within 10 s of Start" >&2; exit 1; }
  echo "ZEB2.OLE is owned by process $pid: $(readlink /proc/$pid/exe)"
  [ "$(readlink /proc/$pid/exe)" = /usr/bin/velmora-sim ] || { echo "FAIL: not /usr/bin/velmora-sim" >&2; exit 1; }
  sleep 2
  kill -0 $monitor || { echo "FAIL: the monitor ended" >&2; exit 1; }
  echo "the monitor runs, watching the world of /usr/bin/velmora-sim"
'
echo "== passed"
