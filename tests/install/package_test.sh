#!/usr/bin/env bash
# The Debian packages that scripts/package.sh leaves in a folder: their names, relations and
# contents, stripped and hardened programs with their -dbgsym beside them, blhc on the build log,
# and lintian --pedantic on the .changes (no error, no warning but the first upload's
# initial-upload-closes-no-bugs; the rest it says is printed).
# Usage: package_test.sh PACKAGES_DIR APP_ID
set -euo pipefail
packages=$(cd "$1" && pwd)
id=$2

work=$(mktemp -d /tmp/tavrel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

one() {
  local found=("$packages"/$1)
  [ ${#found[@]} = 1 ] && [ -e "${found[0]}" ] || { echo "FAIL: not one $1 in $packages"; exit 1; }
  echo "${found[0]}"
}
monitor=$(one 'tavrel-monitor_*.deb')
simulator=$(one 'velmora-sim_*.deb')
changes=$(one 'tavrel-monitor_*.changes')
log=$(one 'tavrel-monitor_*.build')
one 'tavrel-monitor-dbgsym_*.deb' >/dev/null
one 'velmora-sim-dbgsym_*.deb' >/dev/null

field() { dpkg-deb -f "$1" "$2"; }
# package, field, the value it must have
fields=(
  "$monitor|Package|tavrel-monitor"
  "$simulator|Package|velmora-sim"
  "$monitor|Recommends|qt6-translations-l10n, qt6-wayland"
  "$monitor|Suggests|openssh-client, velmora-sim"
)
for entry in "${fields[@]}"; do
  IFS='|' read -r package name value <<<"$entry"
  [ "$(field "$package" "$name")" = "$value" ] ||
    fail "$(basename "$package") $name: '$(field "$package" "$name")', not '$value'"
done
# package, a dependency it must have (dpkg-shlibdeps finds the libraries each program links)
depends=(
  "$monitor|libqt6widgets6" "$monitor|libsystemd0" "$monitor|fonts-liberation2"
  "$simulator|libqt6dbus6" "$simulator|default-dbus-session-bus | dbus-session-bus"
)
for entry in "${depends[@]}"; do
  IFS='|' read -r package dependency <<<"$entry"
  grep -qF -- "$dependency" <<<"$(field "$package" Depends)" ||
    fail "$(basename "$package") does not depend on $dependency: $(field "$package" Depends)"
done
if grep -q libqt6widgets6 <<<"$(field "$simulator" Depends)"; then fail "velmora-sim needs Qt Widgets"; fi

# package, then the files it must hold
expect=(
  "$monitor ./usr/bin/tavrel-monitor ./usr/share/applications/$id.desktop
   ./usr/share/metainfo/$id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/$id.svg
   ./usr/share/icons/hicolor/48x48/apps/$id.png ./usr/share/man/man1/tavrel-monitor.1.gz
   ./usr/lib/systemd/user/tavrel-monitor.service ./usr/lib/systemd/user/tavrel-monitor@.service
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

dpkg-deb -x "$monitor" "$work/monitor"
dpkg-deb -x "$simulator" "$work/sim"
grep -qx "Exec=/usr/bin/velmora-sim" "$work/sim/usr/share/dbus-1/services/ZEB2.OLE.service" ||
  fail "the packaged service file does not start /usr/bin/velmora-sim"
grep -q "^License: Expat" "$work/sim/usr/share/doc/velmora-sim/copyright" || fail "copyright: no Expat"
for unit in tavrel-monitor.service tavrel-monitor@.service; do
  grep -q "^ExecStart=/usr/bin/tavrel-monitor --start --keep-running " \
    "$work/monitor/usr/lib/systemd/user/$unit" || fail "$unit does not run /usr/bin/tavrel-monitor"
done
# Stripped the Debian way (the debug information went to -dbgsym), and hardened.
for program in "$work/monitor/usr/bin/tavrel-monitor" "$work/sim/usr/bin/velmora-sim"; do
  name=$(basename "$program")
  sections=$(readelf -S -W "$program")
  for section in .comment .debug_info .symtab; do
    if grep -qF " $section " <<<"$sections"; then fail "$name keeps $section"; fi
  done
  # Whole outputs first: grep -q would end a pipe early, which pipefail takes for a failure.
  header=$(readelf -h -d -l -W "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q 'Type: *DYN' <<<"$header" || fail "$name is not position-independent"
  grep -q 'BIND_NOW' <<<"$header" || fail "$name is not linked with -z now"
  grep -q 'GNU_RELRO' <<<"$header" || fail "$name has no RELRO"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
done

blhc "$log" >"$work/blhc.log" 2>&1 || { cat "$work/blhc.log"; fail "blhc: the build log lacks flags"; }

lintian --pedantic -I --tag-display-limit 0 "$changes" >"$work/lintian.log" 2>&1 || true
grep -v "running with root privileges" "$work/lintian.log" || true
if grep '^[EW]:' "$work/lintian.log" | grep -qv ' initial-upload-closes-no-bugs '; then
  fail "lintian reports errors or warnings"
fi

[ $failures = 0 ] && echo "packages checked: $(basename "$monitor") $(basename "$simulator")"
exit $((failures > 0))
