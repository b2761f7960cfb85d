#!/usr/bin/env bash
# vlt-butil check and dsc as a user meets them in a shell, in a folder of data files beside
# their VLT.DSC:   butil_check.sh VLT-BUTIL
# Prints a line per step; exits 1 when any of them did not hold.
set -uo pipefail
butil=$1
failures=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

# expect STATUS TEXT COMMAND...: the command must exit with STATUS and print TEXT (on either
# output).
expect() {
  local want_status=$1 want_text=$2
  shift 2
  local out status
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want_status" ]; then
    echo "FAIL: $*: exit status $status, not $want_status ($out)"
    failures=$((failures + 1))
  elif [[ "$out" != *"$want_text"* ]]; then
    echo "FAIL: $*: said \"$out\", not \"$want_text\""
    failures=$((failures + 1))
  else
    echo "ok: $*: $out"
  fi
}

"$butil" create CUSTOMER.BTR --record-length 30 --key 0:4:integer --key 4:20:string:dup &&
  printf '30,\001\000\000\000Smith                     \r\n' | "$butil" load CUSTOMER.BTR - ||
  exit 1
"$butil" create Quarterly_Orders.dat --record-length 8 --key 0:8:string &&
  printf '8,ORDER001\r\n' | "$butil" load Quarterly_Orders.dat - || exit 1

# A name that no view can hold: refused, with the command that makes it fit.
expect 1 "ln -s 'Quarterly_Orders.dat' Quarterl.dat" "$butil" dsc CUSTOMER.BTR Quarterly_Orders.dat
ln -s Quarterly_Orders.dat Quarterl.dat
"$butil" dsc CUSTOMER.BTR Quarterl.dat >VLT.DSC || exit 1
expect 0 "VLT.DSC: 2 views, the pop-up opens every one" "$butil" check
expect 0 "Smith" "$butil" save CUSTOMER.BTR - --csv --view 1

# The mistakes of a hand-edited file, each with its place.
sed -i 's/"CUSTOMER.BTR"/"customer.btr"/' VLT.DSC
expect 1 '"customer.btr" does not exist beside VLT.DSC ("CUSTOMER.BTR" differs only in case); the pop-up shows "Btrieve error code (12), during Open."' "$butil" check
sed -i 's/"customer.btr"/"CUSTOMER.BTR"/; 0,/Window width:     "26"/s//Window width:     "99"/' VLT.DSC
expect 1 'VLT.DSC:15:21: window width "99" is outside 26 to 70' "$butil" check ./VLT.DSC
# save --view reads the file with the same reader and says the same.
expect 1 'VLT.DSC:15:21: window width "99" is outside 26 to 70' \
  "$butil" save CUSTOMER.BTR - --csv --view 1 --dsc VLT.DSC
mv VLT.DSC vlt.dsc
expect 1 '("vlt.dsc" differs only in case)' "$butil" check
[ "$failures" -eq 0 ]
