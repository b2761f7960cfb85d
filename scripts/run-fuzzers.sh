#!/usr/bin/env bash
# Runs every fuzz target built in $1 for $2 seconds each, from its seed corpus when it has one.
# Prints each target's runs and result, and writes them to $1/fuzz-results.txt (a line
# "NAME passed|failed RUNS" per target) for make check's summary.
set -euo pipefail
dir=$1
seconds=$2
shopt -s nullglob
status=0
results="$dir/fuzz-results.txt"
: >"$results"
for fuzzer in "$dir"/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  seeds="fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  result=passed
  # An input that fails is kept in the build, not in the folder make runs in.
  artifacts="$dir/artifacts/$name"
  mkdir -p "$artifacts"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$artifacts/" "$corpus" >"$corpus.log" 2>&1; then
    tail -n 60 "$corpus.log"
    result="failed (the input: $(ls -t "$artifacts" | head -n 1 | sed "s|^|$artifacts/|"))"
    status=1
  fi
  # libFuzzer's status lines start with #RUNS; its last one says how far it got.
  runs=$(grep -oE '^#[0-9]+' "$corpus.log" | tail -n 1 | tr -d '#' || true)
  runs=${runs:-0}
  echo "$name: $runs runs in ${seconds}s: $result"
  echo "$name ${result%% *} $runs" >>"$results"
  rm -rf "$corpus" "$corpus.log"
done
exit $status
