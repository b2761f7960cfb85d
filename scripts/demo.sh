#!/usr/bin/env bash
# Makes the demo data in demo/ from examples/ with the programs built in $1 and starts vorlent
# there, resident over your shell. Press Alt+LeftShift+R to pop it up; type exit to leave.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/normal}
"$here/scripts/demo-data.sh" "$build" "$here/demo"
echo "Demo data in $here/demo. Starting vorlent: press Alt+LeftShift+R to pop it up,"
echo "Esc to close it, and type exit to leave the shell it runs."
sleep 2
cd "$here/demo"
exec ./vorlent
