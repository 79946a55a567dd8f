#!/usr/bin/env bash
# Builds the Debian source package and the binary packages tavrel-monitor and velmora-sim (and
# their -dbgsym) with dpkg-buildpackage from debian/, in a copy of this tree's files, and leaves
# them in build/packages/ with the .dsc, the .changes and the build log.
# Usage: scripts/package.sh   (JOBS sets the number of parallel build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
dpkg-checkbuilddeps
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
work=$(pwd)/build/debian
source=$work/tavrel-monitor-$upstream
out=$(pwd)/build/packages
rm -rf "$work" "$out"
mkdir -p "$source" "$out"

# The tree's own files: a checkout's (committed or not, ignored ones and build trees left out),
# else every file but the build trees.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard
else
  find . -path './build*' -prune -o -path ./.git -prune -o -type f -print0
fi | while IFS= read -r -d '' file; do
  [ -e "$file" ] && printf '%s\0' "$file"
done | tar --null -T - -cf - | tar -xf - -C "$source"

# The upstream tarball is the same files without debian/, packed the same way every time.
stamp=$(dpkg-parsechangelog -S Timestamp)
tar -C "$work" --exclude="tavrel-monitor-$upstream/debian" --sort=name --mtime="@$stamp" \
  --owner=0 --group=0 --numeric-owner -cJf "$work/tavrel-monitor_$upstream.orig.tar.xz" \
  "tavrel-monitor-$upstream"

log=$out/tavrel-monitor_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).build
(cd "$source" && dpkg-buildpackage -us -uc -J"${JOBS:-$(nproc)}") >"$log" 2>&1 || {
  tail -n 60 "$log"
  echo "dpkg-buildpackage failed; the whole log is $log" >&2
  exit 1
}
for file in "$work"/*; do
  [ -f "$file" ] && mv "$file" "$out/"
done
echo "Packages:"
ls -1 "$out"/*.deb
