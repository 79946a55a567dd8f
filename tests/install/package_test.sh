#!/usr/bin/env bash
# The Debian packages that CPack makes from a build tree: their names, relations and contents,
# and lintian's verdict (no errors; its warnings are printed).
# Usage: package_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$(cd "$1" && pwd)
id=$2

work=$(mktemp -d /tmp/tavrel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
monitor=$(ls "$work"/tavrel-monitor_*.deb)
simulator=$(ls "$work"/velmora-sim_*.deb)

field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$monitor" Package)" = tavrel-monitor ] || fail "monitor package name"
[ "$(field "$simulator" Package)" = velmora-sim ] || fail "simulator package name"
[ "$(field "$monitor" Recommends)" = "velmora-sim, qt6-wayland, qt6-translations-l10n" ] ||
  fail "tavrel-monitor recommends: $(field "$monitor" Recommends)"
# dpkg-shlibdeps finds the Qt libraries each program links.
grep -q libqt6widgets6 <<<"$(field "$monitor" Depends)" || fail "tavrel-monitor depends on no Qt Widgets"
grep -q libsystemd0 <<<"$(field "$monitor" Depends)" || fail "tavrel-monitor depends on no libsystemd"
grep -q fonts-liberation2 <<<"$(field "$monitor" Depends)" ||
  fail "tavrel-monitor depends on no font with the metrics of its layout"
grep -q libqt6dbus6 <<<"$(field "$simulator" Depends)" || fail "velmora-sim depends on no Qt D-Bus"
if grep -q libqt6widgets6 <<<"$(field "$simulator" Depends)"; then fail "velmora-sim needs Qt Widgets"; fi

# package, then the files it must hold
expect=(
  "$monitor ./usr/bin/tavrel-monitor ./usr/share/applications/$id.desktop
   ./usr/share/metainfo/$id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/$id.svg
   ./usr/share/icons/hicolor/48x48/apps/$id.png ./usr/share/man/man1/tavrel-monitor.1.gz
   ./usr/share/doc/tavrel-monitor/copyright ./usr/share/doc/tavrel-monitor/changelog.Debian.gz"
  "$simulator ./usr/bin/velmora-sim ./usr/share/dbus-1/services/ZEB2.OLE.service
   ./usr/share/man/man1/velmora-sim.1.gz ./usr/share/doc/velmora-sim/copyright
   ./usr/share/doc/velmora-sim/changelog.Debian.gz"
)
for entry in "${expect[@]}"; do
  read -r -d '' package files <<<"$entry" || true
  contents=$(dpkg-deb -c "$package" | awk '{print $6}')
  for file in $files; do
    grep -qx -- "$file" <<<"$contents" || fail "$(basename "$package") lacks $file"
  done
done
if dpkg-deb -c "$monitor" | grep -q velmora-sim; then fail "tavrel-monitor holds simulator files"; fi

dpkg-deb -x "$simulator" "$work/sim"
grep -qx "Exec=/usr/bin/velmora-sim" "$work/sim/usr/share/dbus-1/services/ZEB2.OLE.service" ||
  fail "the packaged service file does not start /usr/bin/velmora-sim"
grep -q "^License: MIT" "$work/sim/usr/share/doc/velmora-sim/copyright" || fail "copyright: no MIT"

lintian --tag-display-limit 0 "$monitor" "$simulator" >"$work/lintian.log" 2>&1 || true
grep -v "running with root privileges" "$work/lintian.log" || true
if grep -q '^E:' "$work/lintian.log"; then fail "lintian reports errors"; fi

[ $failures = 0 ] && echo "packages checked: $(basename "$monitor") $(basename "$simulator")"
exit $((failures > 0))
