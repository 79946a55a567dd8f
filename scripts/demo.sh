#!/usr/bin/env bash
# The headless demonstration, inside scripts/session.sh --x11 --bus: starts the monitor,
# presses Start, lets the world run, writes a screenshot and says where.
# Usage: demo.sh MONITOR SECONDS SCREENSHOT
set -euo pipefail
monitor=$1
seconds=$2
shot=$3

"$monitor" &
monitor_pid=$!
trap 'kill $monitor_pid 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --name '^Tavrel Monitor$' | head -n1)
sleep 0.5
# The Start button's centre, in the window's logical pixels (15 twips each).
xdotool mousemove --window "$window" 148 476 click 1
echo "Tavrel Monitor is running headless on display $DISPLAY; watching the world for ${seconds}s..."
sleep "$seconds"
if ! kill -0 "$monitor_pid" 2>/dev/null; then
  echo "The monitor ended early; see its message above." >&2
  exit 1
fi
mkdir -p "$(dirname "$shot")"
import -window "$window" -frame "$shot"
echo "Screenshot: $shot"
