#!/usr/bin/env bash
# The Debian packaging as a distribution's builder sees it, by hand (too slow for CI):
#  1. the source package (scripts/package.sh) is built with dpkg-buildpackage in a fresh Debian 12
#     root whose build dependencies come from debian/control alone (mk-build-deps), timed;
#  2. lintian --pedantic -I on the .changes of that build, and blhc on its log;
#  3. autopkgtest of those packages with the null runner in another fresh root.
#
# Usage: scripts/debian-check.sh DIR   (as root)
#   DIR holds the roots (base, build, test), the packages built in the root (out/) and the
#   log; it must not be inside a git worktree. DIR/base, a plain debootstrap root, is made
#   once and reused (remove it for a new one); the other roots are fresh copies of it every
#   time. MIRROR sets the Debian mirror (debootstrap's own by default).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0 needs root (debootstrap, systemd-nspawn)" >&2; exit 1; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
log=$dir/check.log
mirror=(${MIRROR:+"$MIRROR"})
: >"$log"
say() { echo "== $*" | tee -a "$log"; }

# Runs a shell command as root in a root, as a container of its own that shares this machine's
# network (for apt); its output goes to the log. Returns the command's status.
in_root() {
  local root=$1 command=$2
  timeout 3600 systemd-nspawn --quiet --register=no --keep-unit --pipe -D "$root" \
    --setenv=DEBIAN_FRONTEND=noninteractive /bin/bash -euo pipefail -c "$command" >>"$log" 2>&1
}

if [ ! -x "$dir/base/bin/bash" ]; then
  rm -rf "$dir/base"
  start=$(date +%s)
  debootstrap --variant=minbase bookworm "$dir/base" "${mirror[@]}" >>"$log" 2>&1
  say "debootstrap: $(($(date +%s) - start)) s"
fi

say "source package"
"$repo/scripts/package.sh" >>"$log" 2>&1
version=$(cd "$repo" && dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
packages=$repo/build/packages

# 1. The build root: only what any Debian builder has (build-essential) and the tool that turns
# debian/control into installed build dependencies.
rm -rf "$dir/build" "$dir/out"
cp -a "$dir/base" "$dir/build"
mkdir -p "$dir/build/src" "$dir/out"
cp "$packages"/tavrel-monitor_"${version%-*}".orig.tar.xz "$packages"/tavrel-monitor_"$version".dsc \
  "$packages"/tavrel-monitor_"$version".debian.tar.xz "$dir/build/src/"
in_root "$dir/build" '
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends build-essential devscripts equivs >/dev/null
  cd /src
  dpkg-source -x tavrel-monitor_'"$version"'.dsc tree'
say "build root ready"
start=$(date +%s)
in_root "$dir/build" '
  cd /src/tree
  mk-build-deps --install --remove \
    --tool "apt-get -y -qq --no-install-recommends -o Debug::pkgProblemResolver=yes" debian/control' ||
  { say "mk-build-deps could not install the build dependencies"; exit 1; }
say "mk-build-deps: the build dependencies installed in $(($(date +%s) - start)) s"
start=$(date +%s)
status=0
in_root "$dir/build" 'cd /src/tree && dpkg-buildpackage -us -uc 2>&1 | tee ../build.log' || status=$?
say "dpkg-buildpackage in the fresh root: status $status, $(($(date +%s) - start)) s"
[ $status = 0 ] || exit 1
cp "$dir"/build/src/*.deb "$dir"/build/src/*.changes "$dir"/build/src/*.buildinfo \
  "$dir"/build/src/*.dsc "$dir"/build/src/*.tar.xz "$dir"/build/src/build.log "$dir/out/"
ls -1 "$dir/out" | tee -a "$log"

# 2. What lintian and blhc say of that build.
say "lintian --pedantic -I"
lintian --pedantic -I --tag-display-limit 0 "$dir/out/tavrel-monitor_${version}_$arch.changes" 2>&1 |
  grep -v 'running with root privileges' | tee -a "$log" || true
say "blhc"
blhc "$dir/out/build.log" 2>&1 | tee -a "$log" && say "blhc: nothing found" ||
  say "blhc found the above"

# 3. autopkgtest, as installed, in a fresh root.
rm -rf "$dir/test"
cp -a "$dir/base" "$dir/test"
mkdir -p "$dir/test/packages"
cp "$dir"/out/* "$dir/test/packages/"
say "autopkgtest -- null"
status=0
in_root "$dir/test" '
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends autopkgtest >/dev/null
  cd /packages
  autopkgtest --output-dir /packages/autopkgtest tavrel-monitor_'"$version"'_'"$arch"'.changes -- null' ||
  status=$?
cat "$dir/test/packages/autopkgtest/summary" 2>/dev/null | tee -a "$log" || true
say "autopkgtest: status $status; the whole log is $log"
exit $status
