#!/usr/bin/env bash
# Runs Tavrel Monitor against the bundled simulated engine, velmora-sim.
#
# Installs what is missing, builds, and starts a private session bus whose service folder
# holds the build tree's ZEB2.OLE.service, so the monitor's first engine query activates
# velmora-sim. On a desktop the monitor opens as an ordinary window: press Start. With no
# display it runs on Xvfb with openbox, presses Start itself, lets a fast world run for a
# while, writes a screenshot and says where.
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
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export VELMORA_SIM_RATE=${VELMORA_SIM_RATE:-1}
  exec scripts/session.sh --bus --services "$services" "$monitor"
fi
export VELMORA_SIM_RATE=${VELMORA_SIM_RATE:-10}
exec scripts/session.sh --x11 --bus --services "$services" scripts/demo.sh "$monitor" \
  "${TAVREL_RUN_SECONDS:-25}" "${TAVREL_SCREENSHOT:-$root/build/tavrel-monitor.png}"
