#!/usr/bin/env bash
# Replays a fuzz target's seeds once each: those its code makes, then those kept in its folder
# under fuzz/seeds/ (inputs that once broke a reader). Fails when one of them does.
# Usage: replay.sh <fuzz target> <its seed maker> <kept seeds folder> <scratch folder>
set -euo pipefail
target=$1 maker=$2 kept=$3 made=$4
rm -rf "$made"
"$maker" "$made"
shopt -s nullglob
inputs=("$made"/* "$kept"/*)
((${#inputs[@]} > 0)) || { echo "no seeds" >&2; exit 1; }
"$target" "${inputs[@]}" 2>"$made.log" || { cat "$made.log" >&2; exit 1; }
echo "${#inputs[@]} seeds replayed"
