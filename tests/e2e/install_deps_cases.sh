#!/usr/bin/env bash
# scripts/install-deps.sh against a package manager of its own: apt-get, dpkg-query, sudo and
# sleep on PATH are stand-ins that log what they were asked, so that nothing is installed and
# no real apt lock is waited for:
#   install_deps_cases.sh SCRIPT lock-released|lock-kept|other-failure|missing-only|packages|
#                        make-targets
# Prints a line per failed check; exits 1 when any did not hold.
set -uo pipefail
script=$1
case_name=$2
failures=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
log=$dir/log
: >"$log"

# apt-get fails with apt's own lock message for its first $APT_LOCKED calls (every call when
# it is "always"); with APT_FAILS it fails otherwise.
cat >"$dir/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
calls=$(grep -c '^apt-get ' "$FAKE_LOG")
if [ "$APT_LOCKED" = always ] || [ "$calls" -le "$APT_LOCKED" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
if [ -n "${APT_FAILS:-}" ]; then
  echo "E: Unable to locate package $APT_FAILS" >&2
  exit 100
fi
exit 0
FAKE
# Every package is missing but build-essential.
cat >"$dir/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
for word in "$@"; do :; done
[ "$word" = build-essential ] && printf 'install ok installed' && exit 0
exit 1
FAKE
cat >"$dir/bin/sleep" <<'FAKE'
#!/usr/bin/env bash
echo "sleep $*" >>"$FAKE_LOG"
FAKE
cat >"$dir/bin/sudo" <<'FAKE'
#!/usr/bin/env bash
echo "sudo" >>"$FAKE_LOG"
exec "$@"
FAKE
chmod +x "$dir/bin/"*

# run MODE...: the script with the stand-ins first on PATH; sets status and output.
run() {
  output=$(PATH="$dir/bin:$PATH" FAKE_LOG="$log" "$script" "$@" 2>&1)
  status=$?
}
check() {
  if ! eval "$1"; then
    echo "FAIL ($case_name): $2"
    echo "  output: $output"
    sed 's/^/  log: /' "$log"
    failures=$((failures + 1))
  fi
}
count() { grep -c "^$1" "$log"; }

case "$case_name" in
  lock-released)
    # Another apt holds the lock for the first three tries, then lets go.
    APT_LOCKED=3 run check
    check '[ "$status" -eq 0 ]' "exit status $status, not 0"
    check '[ "$(count "apt-get ")" -eq 5 ]' "not 3 refused tries, then update and install"
    check '[ "$(count "sleep 5")" -eq 3 ]' "not one pause of 5 s for each refused try"
    check '[ "$(grep -c "waiting for another package manager" <<<"$output")" -eq 1 ]' \
      "the wait is not said once"
    check 'grep -q "^apt-get -o DPkg::Lock::Timeout=900 install" "$log"' \
      "the install does not ask apt to wait for the lock too"
    ;;
  lock-kept)
    # The lock is never let go: after the wait the script fails with apt's own message.
    VORLENT_APT_LOCK_WAIT=10 APT_LOCKED=always run check
    check '[ "$status" -eq 100 ]' "exit status $status, not apt-get's 100"
    check '[ "$(count "sleep")" -eq 2 ]' "did not wait 10 s in steps of 5 s"
    check 'grep -q "Could not get lock" <<<"$output"' "apt's message is not shown"
    check '[ "$(count "apt-get .* install")" -eq 0 ]' "installed after a failed update"
    ;;
  other-failure)
    # Any other failure is not waited for.
    APT_LOCKED=0 APT_FAILS=libnothing-dev run check
    check '[ "$status" -eq 100 ]' "exit status $status, not 100"
    check '[ "$(count "sleep")" -eq 0 ]' "waited for a failure that is not a lock"
    check 'grep -q "Unable to locate package libnothing-dev" <<<"$output"' "apt's message is lost"
    ;;
  missing-only)
    # --missing names what is missing and installs nothing, with or without root.
    APT_LOCKED=0 run --missing demo
    check '[ "$status" -eq 1 ]' "exit status $status, not 1"
    check 'grep -q "missing Debian packages: cmake pkg-config" <<<"$output"' "the missing are not named"
    check '[ ! -s "$log" ]' "apt-get or sudo was called"
    ;;
  packages)
    # The packages of check are named without a Debian release's version in them.
    APT_LOCKED=0 run check
    check '[ "$status" -eq 0 ]' "exit status $status, not 0"
    installed=$(grep "^apt-get .* install" "$log")
    check 'grep -q " libclang-rt-dev" <<<"$installed"' "no compiler runtime for the fuzz targets"
    check '! grep -qE -- "-[0-9]+(\.[0-9]+)?-dev" <<<"$installed"' "a versioned package: $installed"
    ;;
  make-targets)
    # Which make targets install packages, from the commands make would run (make -n):
    # only demo, check and its steps; make and make install at most name what is missing.
    source_dir=$(cd "$(dirname "$script")/.." && pwd)
    for target in all build install install-strip demo check test-normal check-tsan; do
      commands=$(env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -n -C "$source_dir" "$target" 2>&1)
      installs=no
      grep -qE 'install-deps\.sh (demo|check)|apt-get|sudo' <<<"$commands" && installs=yes
      case "$target" in
        demo | check | test-normal | check-tsan) want=yes ;;
        *) want=no ;;
      esac
      output=$commands
      check '[ "$installs" = "$want" ]' "make $target installs packages: $installs, not $want"
    done
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
