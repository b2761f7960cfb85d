#!/usr/bin/env bash
# Runs every benchmark program built in $1.
set -euo pipefail
dir=$1
shopt -s nullglob
for b in "$dir"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
echo "== busy-printer-popups"
"$(dirname "$0")/busy-printer-popups.sh" "$dir"
