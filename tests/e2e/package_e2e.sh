#!/usr/bin/env bash
# The Debian package as a user gets it: it builds from the build folder, holds the program, its
# demo maker, the manual page, the menu entry and the demo content, depends on the libraries it
# links, and the program unpacked from it plays the demo.
set -u
build=$1
here=$(dirname "$0")
. "$here/xvfb_session.sh"

out="$E2E_TMP/package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$E2E_TMP/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -20 "$E2E_TMP/cpack.log")"
deb=$(ls "$out"/ssnuvok_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package was made"

dpkg-deb -c "$deb" | awk '{print $6}' >"$E2E_TMP/files"
for f in ./usr/bin/ssnuvok ./usr/bin/ssnuvok_make_demo ./usr/share/man/man1/ssnuvok.1 \
    ./usr/share/applications/ssnuvok.desktop; do
    grep -qxF -- "$f" "$E2E_TMP/files" || fail "the package lacks $f"
done
grep -q '^\./usr/share/ssnuvok/demo/.' "$E2E_TMP/files" || fail "the package holds no demo content"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libavcodec libpulse0 libsodium23 qt6-qpa-plugins; do
    grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
grep -qx 'Exec=ssnuvok /c' "$here/../../data/ssnuvok.desktop" || fail "the menu entry does not open the setup"
man -l "$here/../../data/ssnuvok.1" >/dev/null 2>&1 || groff -man -Tutf8 "$here/../../data/ssnuvok.1" >/dev/null ||
    fail "the manual page does not format"

root="$E2E_TMP/root"
dpkg-deb -x "$deb" "$root" || fail "the package does not unpack"
start_xvfb 1024x768x24
export SSNUVOK_PREFIX="$E2E_TMP/prefix"
"$root/usr/bin/ssnuvok_make_demo" "$SSNUVOK_PREFIX" || fail "the unpacked demo maker failed"
log="$E2E_TMP/run.log"
"$root/usr/bin/ssnuvok" /s 2>"$log" &
run=$!
E2E_PIDS+=($run)
wait_for_count "$log" '^ssnuvok\.frames:' 10 10 || fail "the unpacked program shows nothing: $(head -5 "$log")"
xdotool key space
wait_for_exit "$run" 10 || fail "a key did not end the unpacked program"
[ "$EXIT_STATUS" -eq 0 ] || fail "the unpacked program ended with $EXIT_STATUS"
echo "ok"
