#!/usr/bin/env bash
# `cmake --install` of a build tree into a scratch DESTDIR with prefix /usr, checked the way a
# desktop and a distribution see it: the desktop entry and the metainfo pass their validators,
# every launcher icon has its size, the man pages render without a warning and cover the
# options, and the D-Bus service file starts the installed simulator.
# Usage: install_test.sh BUILD_DIR APP_ID "ICON_SIZES"
set -euo pipefail
build=$1
id=$2
sizes=$3

work=$(mktemp -d /tmp/tavrel-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR=$work cmake --install "$build" --prefix /usr >"$work/install.log" || {
  cat "$work/install.log"; exit 1; }
share=$work/usr/share

for program in tavrel-monitor velmora-sim; do
  [ -x "$work/usr/bin/$program" ] || fail "no /usr/bin/$program"
done

desktop=$share/applications/$id.desktop
if [ -f "$desktop" ]; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
  for key in Name GenericName Comment Keywords; do
    grep -q "^$key\[de\]=" "$desktop" || fail "the desktop entry has no $key[de]"
  done
else
  fail "no $desktop"
fi

metainfo=$share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  # Pedantic, with one known hint: the application id has capitals, as its own name does.
  for check in "validate --pedantic --no-net $metainfo" "validate-tree --pedantic --no-net $work"; do
    out=$(appstreamcli $check 2>&1) || fail "appstreamcli $check: $out"
    if grep -E '^[EWIP]:' <<<"$out" | grep -v 'cid-contains-uppercase-letter'; then
      fail "appstreamcli $check reports more than the known hint"
    fi
  done
  for wanted in '<url type="homepage">https://' '<url type="bugtracker">https://' \
                '<url type="vcs-browser">https://' '<screenshot type="default">' '<caption>' \
                '<image type="source">https://' '<name xml:lang="de">' \
                '<summary xml:lang="de">' '<p xml:lang="de">'; do
    grep -qF "$wanted" "$metainfo" || fail "metainfo: no $wanted"
  done
  ! grep -q '@' "$metainfo" || fail "metainfo: an address left unfilled"
  grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "metainfo: licence not MIT"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo: no launchable $id.desktop"
else
  fail "no $metainfo"
fi

icons=$share/icons/hicolor
[ -f "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in $sizes; do
  icon=$icons/${size}x${size}/apps/$id.png
  if [ -f "$icon" ]; then
    got=$(identify -format '%wx%h' "$icon")
    [ "$got" = "${size}x${size}" ] || fail "$icon is $got"
  else
    fail "no $icon"
  fi
done

# Each page renders cleanly, is titled after its program, and names the options of --help.
for entry in "tavrel-monitor --help --version" \
             "velmora-sim --help --version --seed --rate --fault-create"; do
  read -r program options <<<"$entry"
  page=$share/man/man1/$program.1.gz
  if [ ! -f "$page" ]; then fail "no $page"; continue; fi
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
  text=$(zcat "$page" | groff -man -Tutf8 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
  grep -q "^NAME" <<<"$text" || fail "$page has no NAME"
  grep -qE "^ +$program - " <<<"$text" || fail "$page does not name $program"
  for option in $options; do
    grep -q -- "$option" <<<"$text" || fail "$page does not mention $option"
  done
  for section in "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$page has no $section"
  done
done
# mandoc's lint, warnings and above (its style notes on long lines come from --help's own text,
# which help2man copies); and no page names another twice under SEE ALSO.
for program in tavrel-monitor velmora-sim; do
  page=$share/man/man1/$program.1.gz
  [ -f "$page" ] || continue
  lint=$(zcat "$page" | mandoc -T lint -W warning 2>&1) || fail "mandoc -T lint $page: $lint"
  seen=$(zcat "$page" | sed -n '/^\.SH "SEE ALSO"/,/^\.SH/p' | grep '^\.BR' | sort | uniq -d)
  [ -z "$seen" ] || fail "$page names twice under SEE ALSO: $seen"
done
zcat "$share/man/man1/tavrel-monitor.1.gz" | grep -qx '\.SH KEYS' ||
  fail "the monitor's page does not give its keys"

service=$share/dbus-1/services/ZEB2.OLE.service
grep -qx "Exec=/usr/bin/velmora-sim" "$service" || fail "$service does not start /usr/bin/velmora-sim"

# The user units run the installed monitor, in a sandbox that systemd rates at most 5.0.
runtime=$work/runtime
mkdir -m 700 "$runtime"
for unit in tavrel-monitor.service tavrel-monitor@.service; do
  file=$work/usr/lib/systemd/user/$unit
  if [ ! -f "$file" ]; then fail "no $file"; continue; fi
  grep -q "^ExecStart=/usr/bin/tavrel-monitor " "$file" || fail "$unit does not run /usr/bin/tavrel-monitor"
  # A template is rated through an instance of it.
  rated=$work/${unit/@/@check}
  cp "$file" "$rated"
  verdict=$(XDG_RUNTIME_DIR=$runtime systemd-analyze security --user --offline=yes "$rated" 2>&1 |
    grep 'Overall exposure level') || fail "systemd-analyze security did not rate $unit"
  exposure=$(sed -n 's/.*: \([0-9.]*\) .*/\1/p' <<<"$verdict")
  awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 5.0) }' ||
    fail "$unit: $verdict (at most 5.0 wanted)"
done

[ $failures = 0 ] && echo "install tree checked: $(find "$work" -type f | wc -l) files"
exit $((failures > 0))
