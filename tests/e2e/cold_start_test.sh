#!/usr/bin/env bash
# The first minute on a fresh machine, without touching this one: each session gets a font
# cache of its own that is new and empty, and a window manager that is slow to start (it holds
# the window manager's place for seconds before it handles anything). Through such a session
# the headless demonstration must show the monitor, and a window test must pass.
#
# Usage: cold_start_test.sh SESSION DEMO MONITOR SERVICES WINDOW_TEST...
set -euo pipefail
session=$1 demo=$2 monitor=$3 services=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tavrel-cold-XXXXXX)
trap 'rm -rf "$work"' EXIT

# A fontconfig set-up like the system's, but whose only cache folder is new and empty.
cold() {
  local dir=$work/$1
  mkdir -p "$dir/fontconfig-cache" "$dir/xdg-cache"
  cat >"$dir/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <cachedir>$dir/fontconfig-cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
CONF
  echo "FONTCONFIG_FILE=$dir/fonts.conf XDG_CACHE_HOME=$dir/xdg-cache"
}

export TAVREL_SESSION_WM=$here/../support/slow_window_manager.py TAVREL_SLOW_WM_SECONDS=5
status=0

echo "== the headless demonstration"
shot=$work/demo.png
# shellcheck disable=SC2046  # cold prints NAME=VALUE words for env
if env $(cold demo) VELMORA_SIM_RATE=10 \
  "$session" --x11 --bus --services "$services" "$demo" "$monitor" 3 "$shot"; then
  [ -s "$shot" ] || { echo "FAIL: the demonstration wrote no screenshot" >&2; status=1; }
else
  echo "FAIL: the headless demonstration failed" >&2
  status=1
fi

echo "== a window test: $*"
# shellcheck disable=SC2046
env $(cold window) "$session" --x11 "$@" || { echo "FAIL: the window test failed" >&2; status=1; }

[ $status = 0 ] && echo "== passed"
exit $status
