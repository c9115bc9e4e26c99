#!/usr/bin/env bash
# The setup dialog opened on a folder of thousands of pictures: the file list and the folder list
# take each entry's type from reading the folder, so the files cost no stat of their own (counted
# with strace until the dialog shows the folder's count). A link to a picture still counts as one;
# a folder, a dangling link and a hidden file do not.
set -u
program=$1
make_demo=$2
here=$(dirname "$0")
. "$here/xvfb_session.sh"
start_xvfb 1024x768x24

strace -f -o /dev/null true 2>/dev/null || {
    echo "strace cannot trace here: skipped"
    exit 77
}

lay_out_demo
many="$SSNUVOK_PREFIX/drive_c/many"
mkdir -p "$many/folder.bmp"
(cd "$many" && seq -f 'Picture %g.bmp' 1 4000 | xargs -d '\n' touch -- .hidden.bmp) ||
    fail "could not make the folder"
ln -s "Picture 1.bmp" "$many/link.bmp"
ln -s "gone.bmp" "$many/dangling.bmp"
ini="$SSNUVOK_PREFIX/drive_c/windows/kelvo.ini"
sed -i -e 's/^Animtype=.*/Animtype=Bitmap\r/' -e 's/^GFileDir=.*/GFileDir=C:\\MANY\r/' \
    -e 's/^ShowAll=.*/ShowAll=True\r/' "$ini"

log="$E2E_TMP/setup.log"
strace -f -c -e trace=stat,lstat,newfstatat,statx -o "$E2E_TMP/stat.txt" "$program" /c 2>"$log" &
tracer=$!
E2E_PIDS+=($tracer)
wait_for_line "$log" '"event":"label","form":"frmSetup","text":"4001 images selected\."' 20 ||
    fail "the dialog did not count the pictures: $(grep -E '"label"|"show"' "$log" | tail -5)"
wait_for_line "$log" '"event":"show","form":"frmSetup"' 10 || fail "no dialog"
kill "$(pgrep -P "$tracer")"
wait "$tracer"
calls=$(awk '$NF == "total" { print $(NF - 2) }' "$E2E_TMP/stat.txt")
[ -n "$calls" ] || fail "no count from strace: $(cat "$E2E_TMP/stat.txt")"
# The demo machine alone costs about 350; a stat per file would add 4,000.
((calls < 1500)) || fail "$calls stat calls to open the dialog on 4,000 files"
echo "setup on a folder of 4,000 pictures: $calls stat calls"
