#!/usr/bin/env bash
# Starts the monitor with its accessibility bridge on, presses Start through AT-SPI and prints
# the accessibility tree (scripts/atspi-dump.py), all in a session of its own.
# Usage: scripts/atspi-dump.sh [MONITOR]   (default: the normal build's monitor)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
monitor=${1:-$root/build/normal/window/tavrel-monitor}
services=$root/build/normal/simulator/dbus-services

if [ "${TAVREL_IN_SESSION:-}" != 1 ]; then
  export TAVREL_IN_SESSION=1 VELMORA_SIM_SEED=${VELMORA_SIM_SEED:-7} VELMORA_SIM_RATE=${VELMORA_SIM_RATE:-10}
  exec scripts/session.sh --x11 --bus --a11y --services "$services" "$0" "$monitor"
fi

"$monitor" &
monitor_pid=$!
trap 'kill $monitor_pid 2>/dev/null || true' EXIT
scripts/wait-for-window.sh '^Tavrel Monitor$' >/dev/null
sleep 1
/usr/bin/python3 scripts/atspi-dump.py --press Start --wait 3
