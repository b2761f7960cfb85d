#!/usr/bin/env bash
# Makes the demo data in demo/ from examples/ with the programs built in $1 and starts vorlent
# there, resident over your shell. Press Alt+LeftShift+R to pop it up; type exit to leave.
# With RECMGR=1 (make demo RECMGR=1) the multi-user record manager vlt-recmgr runs beside it
# for as long as the demo does, and vorlent uses it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/normal}
"$here/scripts/demo-data.sh" "$build" "$here/demo"
echo "Demo data in $here/demo. Starting vorlent: press Alt+LeftShift+R to pop it up,"
echo "Esc to close it, and type exit to leave the shell it runs."
recmgr_program=$(cd "$build" && pwd)/vlt-recmgr
sleep 2
cd "$here/demo"
if [ "${RECMGR:-0}" != 1 ]; then
  exec ./vorlent
fi
# vlt-recmgr in the foreground, in the background of this script, so that it ends with the demo.
"$recmgr_program" --foreground 2>"$here/demo/recmgr.log" &
recmgr=$!
trap 'kill $recmgr 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q serving "$here/demo/recmgr.log" 2>/dev/null && break
  if ! kill -0 $recmgr 2>/dev/null; then
    # One that is running already serves the demo just as well.
    grep -q already "$here/demo/recmgr.log" || { cat "$here/demo/recmgr.log" >&2; exit 1; }
    break
  fi
  sleep 0.1
done
echo "vlt-recmgr serves the demo (its log: demo/recmgr.log); vorlent copies started from"
echo "$here/demo in other terminals share it."
./vorlent
