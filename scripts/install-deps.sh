#!/usr/bin/env bash
# Installs the Debian packages that Vorlent needs and are missing: with "demo" (the default)
# those that building and running the three programs need; with "check" also those of the
# tests, the fuzz targets, the benchmarks and the format check. Idempotent and quiet when
# everything is already there.
set -euo pipefail
what=${1:-demo}
packages=(
  build-essential cmake pkg-config
  libvterm-dev libncurses-dev libxxhash-dev
)
case "$what" in
  demo) ;;
  check)
    packages+=(
      libgtest-dev libgmock-dev libbenchmark-dev
      tmux clang libclang-rt-14-dev clang-format
      libsqlite3-dev nettle-dev
      man-db
    )
    ;;
  *)
    echo "usage: $0 [demo|check]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
