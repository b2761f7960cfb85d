#!/usr/bin/env bash
# Makes the demo's data directory $2 from examples/ with the programs built in $1: the Btrieve
# files made and loaded by vlt-butil, the description file, and a link to vorlent, so that
# vorlent started by that link finds both beside it.
set -euo pipefail
build=$(cd "$1" && pwd)
dir=$2
here=$(cd "$(dirname "$0")/.." && pwd)
butil="$build/vlt-butil"
mkdir -p "$dir"
rm -f "$dir/CUSTOMER.BTR" "$dir/PARTS.BTR"
"$butil" create "$dir/CUSTOMER.BTR" --record-length 76 \
  --key 10:30:string --key 0:4:integer --key 40:20:string:dup
"$butil" load "$dir/CUSTOMER.BTR" "$here/examples/customers.csv" --csv --header \
  --field 0:4:integer --field 4:6:string --field 10:30:string --field 40:20:string \
  --field 60:16:string
"$butil" create "$dir/PARTS.BTR" --record-length 50 --key 0:10:string --key 10:30:string:dup
"$butil" load "$dir/PARTS.BTR" "$here/examples/parts.csv" --csv --header \
  --field 0:10:string --field 10:30:string --field 40:10:string
cp "$here/examples/VLT.DSC" "$dir/VLT.DSC"
ln -sf "$build/vorlent" "$dir/vorlent"
