#!/usr/bin/env bash
# The packages in a booted Debian 12, by hand (too slow for CI): a debootstrap root with systemd
# as PID 1 (systemd-nspawn -b), a user manager for a lingering user, the built packages
# installed with apt-get. As that user, the plain unit and one instance of the template are
# enabled; each must serve samples of the simulator that its first query made the session bus
# start, and both must outlive a killed engine (the next query starts it again).
#
# Usage: scripts/boot-check.sh DIR   (as root)
#   DIR holds the roots (base, boot) and the log; it must not be inside a git worktree.
#   DIR/base, a plain debootstrap root, is made once and reused (scripts/debian-check.sh makes
#   the same); DIR/boot is a fresh copy every time. PACKAGES names the folder of the .deb files
#   (build/packages, made by scripts/package.sh when missing); MIRROR the Debian mirror.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0 needs root (debootstrap, systemd-nspawn, nsenter)" >&2; exit 1; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
root=$dir/boot
log=$dir/boot-check.log
packages=${PACKAGES:-$repo/build/packages}
mirror=(${MIRROR:+"$MIRROR"})
user=tavrel
units=(tavrel-monitor.service tavrel-monitor@world-b.service tavrel-monitor@world-c.service)
: >"$log"
say() { echo "== $*" | tee -a "$log"; }
die() {
  say "FAILED: $*"
  # What the units and the user's manager said, once the container is up.
  if [ -n "${init:-}" ] && [ -n "${uid:-}" ]; then
    as_user systemctl --user --no-pager status "${units[@]}" 2>&1 | tee -a "$log"
    inside journalctl --no-pager -o cat _UID="$uid" -n 40 2>&1 | tee -a "$log"
  fi
  exit 1
}

if [ ! -x "$dir/base/bin/bash" ]; then
  rm -rf "$dir/base"
  debootstrap --variant=minbase bookworm "$dir/base" "${mirror[@]}" >>"$log" 2>&1
fi
if ! ls "$packages"/tavrel-monitor_*.deb "$packages"/velmora-sim_*.deb >/dev/null 2>&1; then
  "$repo/scripts/package.sh" >>"$log" 2>&1
fi

# The root, before it boots: systemd, a session bus per user, logind's PAM module; the packages;
# a user whose manager starts at boot (lingering, as loginctl enable-linger records it).
rm -rf "$root"
cp -a "$dir/base" "$root"
mkdir -p "$root/packages"
cp "$packages"/tavrel-monitor_*.deb "$packages"/velmora-sim_*.deb "$root/packages/"
cat >"$root/root/setup.sh" <<EOF
set -euo pipefail
apt-get update -qq
apt-get install -y -qq --no-install-recommends systemd systemd-sysv dbus-user-session \
  libpam-systemd
apt-get install -y -qq --no-install-recommends /packages/*.deb openssh-client openssh-server
useradd --create-home --shell /bin/bash $user
mkdir -p /var/lib/systemd/linger
touch /var/lib/systemd/linger/$user
echo boot-check >/etc/hostname
# debootstrap leaves no /etc/hosts; a machine has one, and ssh to localhost needs it.
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >/etc/hosts
# A key of the user's own that logs in to itself, and this host's key known beforehand.
runuser -u $user -- mkdir -m 700 /home/$user/.ssh
runuser -u $user -- ssh-keygen -q -t ed25519 -N '' -f /home/$user/.ssh/id_ed25519
cp /home/$user/.ssh/id_ed25519.pub /home/$user/.ssh/authorized_keys
echo "localhost \$(cat /etc/ssh/ssh_host_ed25519_key.pub)" >/home/$user/.ssh/known_hosts
chown $user: /home/$user/.ssh/*
EOF
timeout 1800 systemd-nspawn --quiet --register=no --keep-unit --pipe -D "$root" \
  --setenv=DEBIAN_FRONTEND=noninteractive /bin/bash /root/setup.sh >>"$log" 2>&1 ||
  die "the root could not be made (see $log)"
# A scrape by bash alone: figure PORT NAME prints the value of NAME.
cat >"$root/usr/local/bin/figure" <<'EOF'
#!/bin/bash
exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
printf 'GET /metrics HTTP/1.0\r\n\r\n' >&3
tr -d '\r' <&3 | awk -v name="$2" '$1 == name || $1 == name "{}" {print $2}'
EOF
chmod 755 "$root/usr/local/bin/figure"
uid=$(chroot "$root" id -u "$user")
say "root ready: $(chroot "$root" dpkg-query -W -f '${Package} ${Version}; ' tavrel-monitor velmora-sim)"

# Boot it.
# A network of its own: its monitors listen on its own loopback only.
systemd-nspawn --quiet --register=no --keep-unit --boot --private-network -D "$root" >>"$dir/console.log" 2>&1 &
nspawn=$!
stop_container() {
  if kill -0 "$nspawn" 2>/dev/null; then
    [ -n "${init:-}" ] && nsenter -t "$init" -a systemctl poweroff >/dev/null 2>&1
    for _ in $(seq 1 300); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
    # Not off within 30 s: its PID 1 killed ends every process of the container.
    if kill -0 "$nspawn" 2>/dev/null; then
      [ -n "${init:-}" ] && kill -KILL "$init" 2>/dev/null
      wait "$nspawn" 2>/dev/null
    fi
  fi
  true
}
trap stop_container EXIT
# The container's PID 1: the child of systemd-nspawn whose pid in its own namespace is 1.
container_init() {
  local child
  for child in $(cat "/proc/$nspawn/task/$nspawn/children" 2>/dev/null); do
    grep -qE '^NSpid:\s+[0-9]+\s+1$' "/proc/$child/status" 2>/dev/null && echo "$child"
  done
  true
}
init=
for _ in $(seq 1 100); do
  init=$(container_init)
  [ -n "$init" ] && break
  sleep 0.1
done
[ -n "$init" ] || die "systemd-nspawn started no container within 10 s"
inside() { nsenter -t "$init" -a "$@"; }
as_user() {
  inside runuser -u "$user" -- env XDG_RUNTIME_DIR="/run/user/$uid" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus" "$@"
}
# Booted: PID 1 answers and has finished starting (running, or degraded with failed units).
state=$(inside timeout 120 bash -c 'until state=$(systemctl is-system-running 2>/dev/null) &&
  [ "$state" = running ] || [ "$state" = degraded ]; do sleep 0.2; done; echo "$state"') ||
  die "the container did not finish booting within 120 s"
say "booted: system $state"
[ "$state" = running ] || inside systemctl --failed --no-legend --no-pager 2>&1 | tee -a "$log"
inside timeout 60 bash -c "until systemctl is-active --quiet user@$uid.service; do sleep 0.2; done" ||
  die "the lingering user's manager did not start within 60 s"
say "the manager of $user (uid $uid) runs: $(inside systemctl is-active user@"$uid".service)"

# Waits up to SECONDS for a shell condition inside the container; says what did not happen.
wait_for() {
  local seconds=$1 what=$2 condition=$3
  inside timeout "$seconds" bash -c "until $condition; do sleep 0.2; done" ||
    die "$what: not within $seconds s"
}
# The figure NAME from the monitor at 127.0.0.1:PORT (a helper put in the root), or nothing.
figure() { inside figure "$1" "$2" 2>/dev/null || true; }
samples_above() { # PORT COUNT: the condition that the monitor there has taken more than COUNT
  echo "[ \"\$(figure $1 tavrel_samples_total 2>/dev/null | cut -d. -f1)\" -gt $2 ] 2>/dev/null"
}

# The plain unit with no options file (its defaults: port 9464), and two worlds of the template
# with a file each: one on the session bus, one reached through ssh (to this same user here,
# whose key and host key are known), which the sandbox must let through.
home=/home/$user
inside runuser -u "$user" -- bash -c "mkdir -p $home/.config/tavrel-monitor &&
  echo 'TAVREL_OPTIONS=--metrics 127.0.0.1:9465' >$home/.config/tavrel-monitor/world-b.conf &&
  echo 'TAVREL_OPTIONS=--host $user@localhost --metrics 127.0.0.1:9466' \
    >$home/.config/tavrel-monitor/world-c.conf"
wait_for 30 "sshd listening" "(exec 3<>/dev/tcp/127.0.0.1/22) 2>/dev/null"
as_user systemctl --user enable --now "${units[@]}" >>"$log" 2>&1 ||
  die "systemctl --user enable --now failed"
ports=(9464 9465 9466)
# The units' state directory (%S): ~/.config for systemd 252's user managers.
state=$home/.config/tavrel-monitor
records=("$state/samples.csv" "$state/world-b.csv" "$state/world-c.csv")
show() { as_user systemctl --user show -P "$2" "$1"; }
for i in 0 1 2; do
  wait_for 60 "${units[i]} serving 3 samples at 127.0.0.1:${ports[i]}" "$(samples_above "${ports[i]}" 2)"
  say "${units[i]}: $(show "${units[i]}" ActiveState), pid $(show "${units[i]}" MainPID), \
$(figure "${ports[i]}" tavrel_samples_total) samples, world time \
$(figure "${ports[i]}" tavrel_sample_world_time_seconds), record: \
$(inside bash -c "tail -n +2 ${records[i]} | wc -l") rows"
done
engine_pid() {
  as_user busctl --user call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
    GetConnectionUnixProcessID s ZEB2.OLE 2>/dev/null | awk '{print $2}'
}
engine=$(engine_pid)
[ -n "$engine" ] || die "nobody owns ZEB2.OLE on the user's bus"
parent=$(inside bash -c "awk '/^PPid:/ {print \$2}' /proc/$engine/status")
say "the engine: pid $engine, $(inside readlink "/proc/$engine/exe"), a child of pid $parent \
($(inside cat "/proc/$parent/cmdline" | tr '\0' ' '))"
for i in 0 1 2; do
  say "$(XDG_RUNTIME_DIR=/run/user/$uid inside runuser -u "$user" -- env XDG_RUNTIME_DIR=/run/user/$uid \
    systemd-analyze security --user "${units[i]}" 2>&1 | grep 'Overall exposure')"
done

# The engine killed: both monitors stay (same process, no restart) and sample again once a
# query has made the bus start the simulator anew.
pids=() before=()
for i in 0 1 2; do
  pids+=("$(show "${units[i]}" MainPID)")
  before+=("$(figure "${ports[i]}" tavrel_samples_total)")
done
inside bash -c "kill -KILL $engine"
say "killed the engine (pid $engine)"
wait_for 10 "a new engine on the bus" "[ -n \"\$(runuser -u $user -- env \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/$uid/bus busctl --user call org.freedesktop.DBus \
  /org/freedesktop/DBus org.freedesktop.DBus GetConnectionUnixProcessID s ZEB2.OLE 2>/dev/null |
  awk '\$2 != $engine {print \$2}')\" ]"
say "a new engine: pid $(engine_pid)"
for i in 0 1 2; do
  wait_for 15 "${units[i]} sampling again after the engine was killed" \
    "$(samples_above "${ports[i]}" "$((before[i] + 2))")"
  [ "$(show "${units[i]}" MainPID)" = "${pids[i]}" ] || die "${units[i]} is another process now"
  [ "$(show "${units[i]}" NRestarts)" = 0 ] || die "${units[i]} was restarted"
  say "${units[i]}: $(show "${units[i]}" ActiveState), the same pid ${pids[i]}, \
$(show "${units[i]}" NRestarts) restarts, ${before[i]} -> $(figure "${ports[i]}" tavrel_samples_total) samples, \
engine up $(figure "${ports[i]}" tavrel_engine_up), engine restarts seen \
$(figure "${ports[i]}" tavrel_engine_restarts_total)"
done
inside journalctl --no-pager -o cat _UID="$uid" -n 30 >>"$log" 2>&1 || true
say "boot check passed; the log is $log"
