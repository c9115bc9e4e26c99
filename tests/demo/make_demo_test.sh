#!/usr/bin/env bash
# The demo maker and a user's settings: on a machine that holds them it refuses in one line and
# touches nothing; with --replace it lays the demo over them and keeps the old files as .bak.
# --help prints the usage; a command line it cannot take gets the usage and status 2.
set -u
make_demo=$1
work=$(mktemp -d /tmp/ssnuvok-make-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
prefix="$work/prefix"
windows="$prefix/drive_c/windows"

"$make_demo" "$prefix" || fail "a new machine was refused"
grep -q '^Animtype=Autodesk' "$windows/kelvo.ini" || fail "no settings that play the demo"
printf '[ssnuvok]\r\nAnimtype=Bitmap\r\n' >"$windows/kelvo.ini"
printf 'my text\r\n' >"$windows/NUVOKTXT.OVR"

said=$("$make_demo" "$prefix" --slides 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "the maker ended with $status over a user's settings"
[ "$(wc -l <<<"$said")" -eq 1 ] || fail "more than one line: $said"
grep -qF -- "--replace" <<<"$said" || fail "the message does not say how to go on: $said"
[ "$(cat "$windows/kelvo.ini")" = "$(printf '[ssnuvok]\r\nAnimtype=Bitmap\r')" ] ||
    fail "the refused maker changed the settings"
[ ! -e "$prefix/drive_c/slides" ] || fail "the refused maker laid out pictures"
[ ! -e "$windows/kelvo.ini.bak" ] || fail "the refused maker wrote a backup"

# Any case finds the user's file.
mv "$windows/kelvo.ini" "$windows/KELVO.INI"
"$make_demo" "$prefix" 2>/dev/null && fail "settings in capitals were not seen"
mv "$windows/KELVO.INI" "$windows/kelvo.ini"

"$make_demo" "$prefix" --slides --replace || fail "--replace did not lay the demo over the settings"
grep -q '^Animtype=Bitmap' "$windows/kelvo.ini.bak" || fail "the old settings were not kept"
grep -q '^my text' "$windows/NUVOKTXT.OVR.bak" || fail "the old overlays were not kept"
grep -q '^GFileDir=C:\\SLIDES' "$windows/kelvo.ini" || fail "the new settings do not show the slides"
[ -n "$(ls "$prefix/drive_c/slides")" ] || fail "no pictures"

usage=$("$make_demo" --help) || fail "--help ended with $?"
grep -q '^usage: ssnuvok_make_demo PREFIX' <<<"$usage" || fail "--help printed: $usage"
grep -qF -- "--replace" <<<"$usage" || fail "the usage does not name --replace"
for line in "" "$prefix --bogus" "$prefix --slides --video" "$prefix $work/other"; do
    # shellcheck disable=SC2086
    "$make_demo" $line >/dev/null 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "'$line' ended with $status"
    grep -q '^usage:' "$work/err" || fail "'$line' got no usage"
done
echo "ok"
