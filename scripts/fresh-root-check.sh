#!/usr/bin/env bash
# The first minute on a fresh machine, by hand (too slow for CI): makes a fresh Debian 12 root
# with debootstrap, copies a clean clone of this repository's commit REV into it, and runs
# scripts/run.sh, scripts/test.sh and scripts/package.sh there as root, each timed; then makes
# a second fresh root, installs the two packages into it with apt-get and shows the installed
# monitor on Xvfb with openbox, Start pressed, in a screenshot.
#
# Usage: scripts/fresh-root-check.sh DIR [REV]   (as root; REV defaults to HEAD)
#   DIR holds the roots (base, build, install), the log and the screenshots; it must not be
#   inside a git worktree. MIRROR sets the Debian mirror (debootstrap's own by default), CPUS
#   the processors the roots may use (taskset list, default all), STEPS the steps of the first
#   root ("run test package"), STEP_TIMEOUT the seconds any one step may take (7200).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 DIR [REV]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0 needs root (debootstrap, mount, chroot)" >&2; exit 1; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
rev=${2:-HEAD}
mirror=(${MIRROR:+"$MIRROR"})
steps=${STEPS:-run test package}
log=$dir/check.log
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}")

command -v debootstrap >/dev/null || {
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
}

mounted=()
# Whatever still runs inside a root keeps its mounts busy: ends exactly those processes.
stop_processes() {
  local root=$1 proc
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill "${proc#/proc/}" 2>/dev/null
  done
  sleep 1
}
cleanup() {
  stop_processes "$dir/build"
  stop_processes "$dir/install"
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
}
trap cleanup EXIT

say() { echo "== $*" | tee -a "$log"; }

enter() {
  local root=$1
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  for dev in dev dev/pts dev/shm; do
    mkdir -p "$root/$dev"
    mount --bind "/$dev" "$root/$dev" && mounted+=("$root/$dev")
  done
}

leave() {
  local root=$1 i
  stop_processes "$root"
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    case "${mounted[i]}" in
      "$root"/*) umount "${mounted[i]}" && unset 'mounted[i]' ;;
    esac
  done
  mounted=("${mounted[@]}")
}

# Runs a shell command in a root as its root user, with the environment of a fresh login and no
# display; prints and logs the wall time it took. Returns the command's status.
in_root() {
  local root=$1 what=$2 command=$3 start status=0
  start=$(date +%s)
  timeout "${STEP_TIMEOUT:-7200}" ${CPUS:+taskset -c "$CPUS"} chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "$command" >>"$log" 2>&1 || status=$?
  [ $status = 124 ] && say "$what did not end within ${STEP_TIMEOUT:-7200} s"
  say "$what: status $status, $(($(date +%s) - start)) s wall"
  return $status
}

: >"$log"
say "fresh-root check of $commit in $dir"
rm -rf "$dir/base" "$dir/build" "$dir/install"
start=$(date +%s)
debootstrap --variant=minbase bookworm "$dir/base" "${mirror[@]}" >>"$log" 2>&1
say "debootstrap: $(($(date +%s) - start)) s wall"

# The first root: a clean clone, run, test and package, as a newcomer would.
cp -a "$dir/base" "$dir/build"
git clone -q --no-local "$repo" "$dir/build/root/tavrel-monitor"
git -C "$dir/build/root/tavrel-monitor" checkout -q --detach "$commit"
enter "$dir/build"
overall=0
for step in $steps; do
  in_root "$dir/build" "scripts/$step.sh" "cd /root/tavrel-monitor && scripts/$step.sh" ||
    overall=1
done
cp "$dir/build/root/tavrel-monitor/build/tavrel-monitor.png" "$dir/build-root.png" 2>/dev/null &&
  say "screenshot of the first root: $dir/build-root.png"
leave "$dir/build"

# The second root: the two packages installed with apt-get, and the window shown.
debs=("$dir"/build/root/tavrel-monitor/build/packages/*.deb)
if [ -e "${debs[0]}" ]; then
  cp -a "$dir/base" "$dir/install"
  mkdir -p "$dir/install/tmp/check"
  cp "${debs[@]}" "$dir/install/tmp/check/"
  # The session script, with the private bus's configuration that it reads, where it looks.
  mkdir -p "$dir/install/tmp/check/scripts" "$dir/install/tmp/check/tests/support"
  for file in scripts/session.sh tests/support/private_bus.sh tests/support/private_bus.conf.in; do
    git -C "$repo" show "$commit:$file" >"$dir/install/tmp/check/$file"
  done
  chmod +x "$dir/install/tmp/check/scripts/session.sh"
  enter "$dir/install"
  in_root "$dir/install" "apt-get install of the packages" '
    set -e
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/check/*.deb
    dpkg-query -W -f "\${Package} \${Version}: \${Depends}\n" tavrel-monitor velmora-sim' ||
    overall=1
  # Only what showing the window needs besides the packages: an X server, a window manager
  # and a screenshot tool.
  in_root "$dir/install" "apt-get install of Xvfb, openbox, xdotool, ImageMagick" '
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      xvfb xauth openbox x11-utils xdotool imagemagick' || overall=1
  in_root "$dir/install" "the installed monitor shown" '
    set -e
    fc-list : family | sort -u
    /tmp/check/scripts/session.sh --x11 --bus --services /usr/share/dbus-1/services bash -c "
      tavrel-monitor --start &
      window=\$(timeout 60 xdotool search --sync --onlyvisible --name \"^Tavrel Monitor\$\" |
        head -n1) || { echo \"the window did not appear within 60 s\" >&2; exit 1; }
      sleep 6
      import -window root /tmp/check/installed.png
      xprop -id \$window WM_CLASS _NET_WM_ICON | head -c 300; echo
      kill %1"' || overall=1
  cp "$dir/install/tmp/check/installed.png" "$dir/install-root.png" 2>/dev/null &&
    say "screenshot of the second root: $dir/install-root.png"
  leave "$dir/install"
else
  say "no packages were made; the second root is skipped"
  overall=1
fi
say "done, status $overall; the log is $log"
exit $overall
