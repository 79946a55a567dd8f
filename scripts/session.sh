#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb on a display that Xvfb picks itself
# (-displayfd, never a fixed number), kept from resetting when its last client leaves, with
# openbox as window manager. Stops everything it started when the command ends, and exits
# with the command's status.
#
# Usage: with-x11.sh [--dpi N] [--private-bus] command [args...]
#   --dpi N        sets Xft.dpi to N before any client starts (Qt then scales by N/96)
#   --private-bus  also starts a session bus of its own (no service folder)
set -euo pipefail

dpi=""
private_bus=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) dpi=$2; shift 2 ;;
    --private-bus) private_bus=1; shift ;;
    *) break ;;
  esac
done

work=$(mktemp -d /tmp/tavrel-x11-XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the display number to the descriptor, again at each reset; the read end stays
# open for its whole life.
mkfifo "$work/displayfd"
exec 3<>"$work/displayfd"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 number <&3 || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$number
for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb does not answer" >&2; exit 1; }
if [ -n "$dpi" ]; then echo "Xft.dpi: $dpi" | xrdb -merge; fi

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

if [ $private_bus = 1 ]; then
  cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <policy context="default"><allow send_destination="*"/><allow own="*"/></policy>
</busconfig>
CONF
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
  dbus-daemon --nofork --nopidfile --config-file="$work/bus.conf" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 200); do [ -S "$work/bus" ] && break; sleep 0.05; done
fi

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit $status
