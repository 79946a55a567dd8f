#!/usr/bin/env bash
# Runs Tavrel Monitor against the bundled simulated engine, velmora-sim.
#
# Installs what is missing, builds, and starts a private session bus whose service folder
# holds the build tree's ZEB2.OLE.service, so the monitor's first engine query activates
# velmora-sim. On a desktop the monitor opens as an ordinary window: press Start.
# With no display it runs on Xvfb with openbox, presses Start itself, lets a fast world run
# for a while, writes a screenshot and says where.
#
# Environment: VELMORA_SIM_RATE (world seconds per wall second; 10 when headless, else 1),
# VELMORA_SIM_SEED, TAVREL_RUN_SECONDS (headless run time, 25), TAVREL_SCREENSHOT (its path).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build/normal -j "$(nproc)" --target tavrel-monitor velmora-sim

monitor=$root/build/normal/window/tavrel-monitor
services=$root/build/normal/simulator/dbus-services
work=$(mktemp -d /tmp/tavrel-run-XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=1; fi
export VELMORA_SIM_RATE=${VELMORA_SIM_RATE:-$([ $headless = 1 ] && echo 10 || echo 1)}
[ -n "${VELMORA_SIM_SEED:-}" ] && export VELMORA_SIM_SEED

# The private session bus. Its address is known before it starts, so the simulator that it
# activates inherits it, and VELMORA_SIM_RATE with it.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <servicedir>$services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
dbus-daemon --nofork --nopidfile --config-file="$work/bus.conf" 2>"$work/bus.log" &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/bus" ] && break; sleep 0.05; done

if [ $headless = 0 ]; then
  "$monitor"
  exit $?
fi

# Headless: a virtual display of our own, found through -displayfd, kept from resetting.
exec 3> >(cat >"$work/display")
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

"$monitor" &
monitor_pid=$!
pids+=($monitor_pid)
window=$(xdotool search --sync --onlyvisible --name '^Tavrel Monitor$' | head -n1)
sleep 0.5
# The Start button's centre, in the window's logical pixels (15 twips each).
xdotool mousemove --window "$window" 148 476 click 1
seconds=${TAVREL_RUN_SECONDS:-25}
echo "Tavrel Monitor is running headless on display $DISPLAY; watching the world for ${seconds}s..."
sleep "$seconds"
shot=${TAVREL_SCREENSHOT:-$root/build/tavrel-monitor.png}
import -window "$window" -frame "$shot" 2>/dev/null || import -window root "$shot"
if ! kill -0 "$monitor_pid" 2>/dev/null; then
  echo "The monitor ended early; see its message above." >&2
  exit 1
fi
echo "Screenshot: $shot"
