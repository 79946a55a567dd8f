#!/usr/bin/env bash
# Runs a command in a session of its own, and stops everything it started when the command
# ends, exiting with the command's status.
#
# Usage: session.sh [--x11] [--no-wm] [--dpi N] [--bus] [--services DIR] [--a11y] command [args...]
#   --x11           an X server of its own: Xvfb on a display it picks itself (-displayfd,
#                   never a fixed number), kept from resetting, with openbox as window manager;
#                   the command starts once openbox has finished starting
#   --no-wm         with --x11: no window manager at all
#   --dpi N         with --x11: Xft.dpi set to N before any client starts (Qt scales by N/96)
#   --bus           a D-Bus session bus of its own, its address known before it starts, so the
#                   servers it activates inherit it and the rest of this environment
#   --services DIR  with --bus: the folder of .service files the bus activates from
#   --a11y          with --bus: an AT-SPI accessibility bus of its own (at-spi-bus-launcher),
#                   and Qt's accessibility bridge on, as when a screen reader runs
#
# Environment: TAVREL_SESSION_WM, the window manager's command (openbox, or a stand-in that
# takes openbox's --sm-disable and --startup CMD); TAVREL_SESSION_WM_TIMEOUT, the seconds it
# may take to finish starting (60).
set -euo pipefail
# The one configuration of a private bus, shared with the tests and the benchmarks.
source "$(dirname "$0")/../tests/support/private_bus.sh"

x11=0
wm=1
a11y=0
dpi=""
bus=0
services=""
while [ $# -gt 0 ]; do
  case "$1" in
    --x11) x11=1; shift ;;
    --no-wm) wm=0; shift ;;
    --a11y) a11y=1; shift ;;
    --dpi) dpi=$2; shift 2 ;;
    --bus) bus=1; shift ;;
    --services) services=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--x11] [--no-wm] [--dpi N] [--bus] [--services DIR] [--a11y] command..." >&2; exit 2; }

work=$(mktemp -d /tmp/tavrel-session-XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if [ $x11 = 1 ]; then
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
  if [ $wm = 1 ]; then
    # openbox runs its --startup command once it has finished starting, just before it enters
    # its event loop: only then does it handle map requests. _NET_SUPPORTING_WM_CHECK is no
    # sign of that: openbox sets it early, and with a cold font cache it then takes seconds
    # more, and may never handle a window mapped meanwhile.
    mkfifo "$work/wm-ready"
    exec 4<>"$work/wm-ready"
    ${TAVREL_SESSION_WM:-openbox} --sm-disable --startup "sh -c 'echo ready >$work/wm-ready'" \
      >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    pids+=($wm_pid)
    limit=${TAVREL_SESSION_WM_TIMEOUT:-60}
    ready=""
    for ((waited = 0; waited < limit; waited++)); do
      if read -r -t 1 ready <&4; then break; fi
      kill -0 $wm_pid 2>/dev/null || break
    done
    if [ "$ready" != ready ]; then
      if kill -0 $wm_pid 2>/dev/null; then
        echo "openbox did not finish starting within $limit s" >&2
      else
        echo "openbox ended before it had finished starting" >&2
      fi
      cat "$work/openbox.log" >&2
      exit 1
    fi
    exec 4<&-
  fi
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
fi

if [ $bus = 1 ]; then
  servicedir=""
  [ -n "$services" ] && servicedir=$(cd "$services" && pwd)
  private_bus_config "unix:path=$work/bus" "" "$servicedir" >"$work/bus.conf"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
  dbus-daemon --nofork --nopidfile --config-file="$work/bus.conf" 2>"$work/bus.log" &
  pids+=($!)
  for _ in $(seq 200); do [ -S "$work/bus" ] && break; sleep 0.05; done
  [ -S "$work/bus" ] || { echo "the session bus did not start" >&2; cat "$work/bus.log" >&2; exit 1; }
fi

if [ $a11y = 1 ]; then
  [ $bus = 1 ] || { echo "--a11y needs --bus" >&2; exit 2; }
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.05
  done
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 || { echo "the AT-SPI bus did not start" >&2; cat "$work/atspi.log" >&2; exit 1; }
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
fi

status=0
"$@" || status=$?
exit $status
