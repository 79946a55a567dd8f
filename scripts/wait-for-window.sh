#!/usr/bin/env bash
# Waits until a window whose name matches a pattern is shown on $DISPLAY and prints its id;
# after TAVREL_WINDOW_TIMEOUT seconds (60) says that it was not shown, and fails.
# Usage: wait-for-window.sh PATTERN   (an xdotool --name pattern, e.g. '^Tavrel Monitor$')
set -euo pipefail
limit=${TAVREL_WINDOW_TIMEOUT:-60}
window=$(timeout "$limit" xdotool search --sync --onlyvisible --name "$1" | head -n1) || {
  echo "No window named $1 was shown within ${limit}s." >&2
  exit 1
}
echo "$window"
