#!/usr/bin/env bash
# vlt-butil as a user meets it in a shell, where a slip of the keyboard could destroy data:
#   butil_refusals.sh VLT-BUTIL same-file|device|create-over|full-output
# Each command runs in a fresh folder; the folder's state (every name with its kind, mode,
# owner, inode, size and checksum) is compared before and after, and the message it gave is
# checked. Prints a line per command; exits 1 when any of them did not hold.
set -uo pipefail
butil=$1
case_name=$2
failures=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

state() {
  find . -mindepth 1 -printf '%p %y %m %U:%G %i %s %l\n' | sort
  find . -type f -print0 | sort -z | xargs -0 -r sha256sum
}

# expect STATUS MESSAGE COMMAND...: runs the command, which must exit with STATUS, say MESSAGE
# on standard error and leave the folder as it was.
expect() {
  local want_status=$1 want_message=$2
  shift 2
  local before after err status
  before=$(state)
  err=$("$@" 2>&1 >/dev/null)
  status=$?
  after=$(state)
  local what="vlt-butil ${*:2}"
  if [ "$status" -ne "$want_status" ]; then
    echo "FAIL: $what: exit status $status, not $want_status ($err)"
    failures=$((failures + 1))
  elif [[ "$err" != *"$want_message"* ]]; then
    echo "FAIL: $what: said \"$err\", not \"$want_message\""
    failures=$((failures + 1))
  elif [ "$before" != "$after" ]; then
    echo "FAIL: $what: the folder changed:"
    diff <(echo "$before") <(echo "$after")
    failures=$((failures + 1))
  else
    echo "ok: $what: ${err:-(no message)}"
  fi
}

# A read-only data file with three records, as a user's copy of old data would be.
make_data_file() {
  "$butil" create "$1" --record-length 8 --key 0:4:string &&
    printf '8,CCCC0003\r\n8,AAAA0001\r\n8,BBBB0002\r\n' | "$butil" load "$1" - &&
    chmod 444 "$1"
}

case "$case_name" in
  same-file)
    make_data_file F.DAT || exit 1
    ln F.DAT HARD.DAT
    ln -s F.DAT LINK.DAT
    for output in F.DAT ./F.DAT "$dir/F.DAT" HARD.DAT LINK.DAT; do
      expect 1 "is the same file as the input F.DAT" "$butil" save F.DAT "$output"
      expect 1 "is the same file as the input F.DAT" "$butil" save --force F.DAT "$output"
    done
    # The shell opens the output: appending the dump to the file being read.
    cp F.DAT W.DAT && chmod 644 W.DAT
    expect 1 "standard output is the input W.DAT" bash -c '"$0" save W.DAT - >>W.DAT' "$butil"
    ;;
  device)
    # A private null device: what /dev/null is, without touching the machine's own.
    make_data_file F.DAT || exit 1
    mknod null c 1 3 || exit 1
    expect 0 "" "$butil" save F.DAT null
    expect 0 "" "$butil" save F.DAT "$dir/null" --key 0
    expect 1 "null exists; nothing written (--force replaces it)" \
      "$butil" create null --record-length 4
    expect 1 "null is not a regular file" "$butil" load null F.DAT
    # A device that fails every write: the failure is reported, not taken for success.
    mknod full c 1 7 || exit 1
    expect 1 "cannot write full: No space left on device" "$butil" save F.DAT full
    ;;
  create-over)
    make_data_file F.DAT || exit 1
    chmod 644 F.DAT
    expect 1 "F.DAT exists; nothing written (--force replaces it)" \
      "$butil" create F.DAT --record-length 4
    expect 1 "F.DAT exists; nothing written (--force replaces it)" \
      "$butil" create F.DAT -r 8 -k 0:4:string
    # Past a file-size limit: reported, and nothing half-written left.
    expect 1 "cannot write NEW.DAT: File too large" \
      bash -c 'ulimit -f 4 && "$0" create NEW.DAT --record-length 8' "$butil"
    cp F.DAT G.DAT
    expect 1 "G.DAT is a Btrieve data file; nothing written (--force replaces it)" \
      "$butil" save F.DAT G.DAT
    ;;
  full-output)
    # Standard output that takes no write: the output is lost, so the status says so, as
    # coreutils' does. vlt-recmgr stands beside vlt-butil.
    make_data_file F.DAT || exit 1
    recmgr=$(dirname "$butil")/vlt-recmgr
    full="write error: No space left on device"
    expect 1 "vlt-butil: $full" bash -c '"$0" stat F.DAT >/dev/full' "$butil"
    expect 1 "vlt-butil: $full" bash -c '"$0" --help >/dev/full' "$butil"
    expect 1 "vlt-butil: $full" bash -c '"$0" save --help >/dev/full' "$butil"
    expect 1 "vlt-butil: $full" bash -c '"$0" --version >/dev/full' "$butil"
    expect 1 "vlt-butil: $full" bash -c '"$0" save F.DAT - >/dev/full' "$butil"
    expect 1 "vlt-butil: $full" bash -c '"$0" save F.DAT - --csv --field 0:4:string >/dev/full' \
      "$butil"
    expect 1 "vlt-butil: $full" bash -c '"$0" dsc F.DAT >/dev/full' "$butil"
    expect 1 "vlt-recmgr: $full" bash -c '"$0" --help >/dev/full' "$recmgr"
    expect 1 "vlt-recmgr: $full" bash -c '"$0" --version >/dev/full' "$recmgr"
    # Output to a standard output that is closed is lost too; with nothing to print there,
    # a closed standard output is no fault.
    expect 1 "vlt-butil: write error: Bad file descriptor" bash -c '"$0" stat F.DAT >&-' "$butil"
    expect 0 "" bash -c '"$0" save F.DAT /dev/null >&-' "$butil"
    # A command line not understood keeps its own status.
    expect 2 "unknown command" bash -c '"$0" frobnicate >/dev/full' "$butil"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
