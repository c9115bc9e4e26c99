#!/usr/bin/env bash
# The Debian package as a user and a maintainer get it: it builds from the build folder, lintian
# finds nothing to warn of, it holds the program and its demo maker with their manual pages
# (which format without a complaint), the menu entry, XScreenSaver's description (valid XML),
# the copyright, the changelog and the demo content, and depends on each library once. The
# program unpacked from it lays out a new user's machine that plays the packaged demo, with no
# message, in a run and in the setup.
set -u
build=$1
here=$(dirname "$0")
. "$here/xvfb_session.sh"

out="$E2E_TMP/package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$E2E_TMP/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -20 "$E2E_TMP/cpack.log")"
deb=$(ls "$out"/ssnuvok_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package was made"

lintian --info --fail-on error,warning "$deb" >"$E2E_TMP/lintian.log" 2>&1 ||
    fail "lintian: $(grep -E '^[EW]: ' "$E2E_TMP/lintian.log")"
grep -E '^[EW]: ' "$E2E_TMP/lintian.log" && fail "lintian found faults"
# The hardening flags of a Debian build: lintian tells of each one missing.
grep 'hardening-' "$E2E_TMP/lintian.log" && fail "a program lacks Debian's hardening"

dpkg-deb -c "$deb" | awk '{print $6}' >"$E2E_TMP/files"
for f in ./usr/bin/ssnuvok ./usr/bin/ssnuvok_make_demo ./usr/libexec/ssnuvok/ssnuvok-guard \
    ./usr/share/man/man1/ssnuvok.1.gz \
    ./usr/share/man/man1/ssnuvok_make_demo.1.gz ./usr/share/applications/ssnuvok.desktop \
    ./usr/share/xscreensaver/config/ssnuvok.xml ./usr/share/doc/ssnuvok/copyright \
    ./usr/share/doc/ssnuvok/changelog.Debian.gz ./usr/share/ssnuvok/demo/aurora.flc \
    ./usr/share/ssnuvok/demo/chime.wav ./usr/share/ssnuvok/demo/lava.avi; do
    grep -qxF -- "$f" "$E2E_TMP/files" || fail "the package lacks $f"
done
grep -q '^\./usr/share/ssnuvok/demo/slides/.*\.bmp$' "$E2E_TMP/files" || fail "no pictures"
grep -q '^\./usr/share/ssnuvok/demo/slides/.*\.wmf$' "$E2E_TMP/files" || fail "no metafiles"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libavcodec libavfilter libswresample libpulse0 libsodium23 qt6-qpa-plugins; do
    grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
twice=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *//; s/ .*//' | sort | uniq -d)
[ -z "$twice" ] || fail "Depends names $twice more than once: $depends"

root="$E2E_TMP/root"
dpkg-deb -x "$deb" "$root" || fail "the package does not unpack"
for page in ssnuvok ssnuvok_make_demo; do
    MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" \
        >"$E2E_TMP/$page.txt" 2>"$E2E_TMP/$page.warnings" || fail "man cannot format $page(1)"
    [ ! -s "$E2E_TMP/$page.warnings" ] || fail "$page(1): $(cat "$E2E_TMP/$page.warnings")"
    grep -q '^EXIT STATUS' "$E2E_TMP/$page.txt" || fail "$page(1) has no EXIT STATUS"
    grep -q '^SEE ALSO' "$E2E_TMP/$page.txt" || fail "$page(1) has no SEE ALSO"
done
grep -q 'xscreensaver(1)' "$E2E_TMP/ssnuvok.txt" || fail "ssnuvok(1) does not point to xscreensaver"
grep -q -- '--replace' "$E2E_TMP/ssnuvok_make_demo.txt" || fail "ssnuvok_make_demo(1) lacks --replace"
xml="$root/usr/share/xscreensaver/config/ssnuvok.xml"
xmllint --noout "$xml" || fail "XScreenSaver's description is no valid XML"
grep -q '<screensaver name="ssnuvok"' "$xml" && grep -q '<command arg="--root"/>' "$xml" ||
    fail "XScreenSaver's description does not run ssnuvok --root"
grep -qx 'Exec=ssnuvok /c' "$root/usr/share/applications/ssnuvok.desktop" ||
    fail "the menu entry does not open the setup"

# A new user: the first run plays the packaged demo, through drive Z:, with no message.
start_xvfb 1024x768x24
program="$root/usr/bin/ssnuvok"
export SSNUVOK_PREFIX="$E2E_TMP/new"
log="$E2E_TMP/run.log"
start_run "$log"
packaged='"file":"Z:[^"]*\\\\usr\\\\share\\\\ssnuvok\\\\demo\\\\aurora\.flc"'
wait_for_count "$log" "^ssnuvok\\.frames:.*$packaged" 10 10 ||
    fail "the unpacked program does not play the packaged demo: $(grep -v frames "$log" | head -5)"
grep -q 'ssnuvok.msgbox' "$log" && fail "a message came up: $(grep msgbox "$log")"
[ ! -e "$SSNUVOK_PREFIX/drive_c/demo" ] || fail "the demo was laid into the machine as well"
xdotool key space
wait_for_exit "$run" 10 || fail "a key did not end the unpacked program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the unpacked program ended with $EXIT_STATUS"

# And the setup of another new user opens with no message.
export SSNUVOK_PREFIX="$E2E_TMP/new-setup"
log="$E2E_TMP/setup.log"
start_run "$log" /c
wait_for_line "$log" '"event":"show","form":"frmSetup"' 10 || fail "no setup: $(head -5 "$log")"
grep -q 'ssnuvok.msgbox' "$log" && fail "a message came up: $(grep msgbox "$log")"
window=$(xdotool search --sync --onlyvisible --classname ssnuvok | head -1)
xdotool mousemove --window "$window" 255 392 click 1 # "Cancel"
wait_for_exit "$run" 10 || fail "Cancel did not end the setup"

# The unpacked demo maker lays its slide show over those settings, keeping them.
"$root/usr/bin/ssnuvok_make_demo" "$SSNUVOK_PREFIX" --slides --replace ||
    fail "the unpacked demo maker failed"
[ -e "$SSNUVOK_PREFIX/drive_c/windows/kelvo.ini.bak" ] || fail "the settings were not kept"

# A protected run of the unpacked program is held by the unpacked guard.
"$root/usr/bin/ssnuvok_make_demo" "$SSNUVOK_PREFIX" --password-stdin --replace <<<"Secret1" ||
    fail "the unpacked demo maker could not protect the demo"
log="$E2E_TMP/guarded.log"
start_run "$log"
wait_for_line "$log" '"event":"child started"' 10 ||
    fail "the unpacked program started no guard: $(grep input "$log" | head -5)"
[ "$(tr '\0' ' ' <"/proc/$run/cmdline" | cut -d' ' -f1)" = ssnuvok-guard ] ||
    fail "the run is held by $(tr '\0' ' ' <"/proc/$run/cmdline")"
kill -TERM "$run"
wait_for_exit "$run" 10 || fail "SIGTERM did not end the guard"
echo "ok"
