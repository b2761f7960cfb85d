#!/usr/bin/env bash
# Installs the Debian packages that Vorlent needs and are missing: with "demo" (the default)
# those that building and running the three programs need; with "check" also those of the
# tests, the fuzz targets, the benchmarks and the format check. Idempotent and quiet when
# everything is already there.
#   --missing demo|check   only names the missing packages (exit 1 when there are any)
# Another package manager at work (apt, unattended-upgrades) holds apt's locks: apt-get then
# fails at once, so the script waits for it, up to VORLENT_APT_LOCK_WAIT seconds (default 900).
set -euo pipefail
only_list=false
if [ "${1:-}" = --missing ]; then
  only_list=true
  shift
fi
what=${1:-demo}
packages=(
  build-essential cmake pkg-config
  libvterm-dev libncurses-dev libxxhash-dev libsqlite3-dev
)
case "$what" in
  demo) ;;
  check)
    # libclang-rt-dev is the compiler runtime (sanitizers, libFuzzer) of the release's default
    # clang, whatever its version.
    packages+=(
      libgtest-dev libgmock-dev libbenchmark-dev
      tmux clang libclang-rt-dev clang-format
      nettle-dev
      man-db
    )
    ;;
  *)
    echo "usage: $0 [--missing] [demo|check]" >&2
    exit 2
    ;;
esac
# Without dpkg this is not a Debian system: nothing to say or install.
command -v dpkg-query >/dev/null 2>&1 || exit 0
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if $only_list; then
  echo "missing Debian packages: ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
lock_wait=${VORLENT_APT_LOCK_WAIT:-900}
[[ $lock_wait =~ ^[0-9]+$ ]] || lock_wait=900

# Runs apt-get with these arguments; while it fails because another package manager holds a
# lock, tries again every 5 seconds until lock_wait has passed. Its messages are shown once it
# fails for another reason or for good.
apt_get() {
  local waited=0 status=0 errors
  errors=$(mktemp)
  while :; do
    status=0
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$errors" || status=$?
    [ "$status" -eq 0 ] && break
    grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' \
      "$errors" || break
    [ "$waited" -ge "$lock_wait" ] && break
    [ "$waited" -eq 0 ] && echo "waiting for another package manager to finish (apt's lock is held)"
    sleep 5
    waited=$((waited + 5))
  done
  cat "$errors" >&2
  rm -f "$errors"
  return "$status"
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
