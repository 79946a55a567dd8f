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
  exec scripts/session.sh --x11 --bus --services "$services" "$0" "$monitor"
fi

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
monitor_pid=""
trap 'kill $monitor_pid $launcher 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$monitor" &
monitor_pid=$!
xdotool search --sync --onlyvisible --name '^Tavrel Monitor$' >/dev/null
sleep 1
/usr/bin/python3 scripts/atspi-dump.py --press Start --wait 3
