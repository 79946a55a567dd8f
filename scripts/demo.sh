#!/usr/bin/env bash
# The headless demonstration, inside scripts/session.sh --x11 --bus: starts the monitor with
# Start pressed (--start), lets the world run, writes a screenshot and says where.
# Usage: demo.sh MONITOR SECONDS SCREENSHOT
set -euo pipefail
monitor=$1
seconds=$2
shot=$3

"$monitor" --start &
monitor_pid=$!
trap 'kill $monitor_pid 2>/dev/null || true' EXIT
window=$("$(dirname "$0")/wait-for-window.sh" '^Tavrel Monitor$')
echo "Tavrel Monitor is running headless on display $DISPLAY; watching the world for ${seconds}s..."
sleep "$seconds"
if ! kill -0 "$monitor_pid" 2>/dev/null; then
  echo "The monitor ended early; see its message above." >&2
  exit 1
fi
mkdir -p "$(dirname "$shot")"
import -window "$window" -frame "$shot"
echo "Screenshot: $shot"
