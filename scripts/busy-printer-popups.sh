#!/usr/bin/env bash
# How often the hot key pops the browser up over a program that prints every 20 ms
# (`while :; do date; sleep 0.02; done`): the real vorlent built in $1 runs in tmux on the demo
# data, the hot key is pressed $2 times (100 unless given), and each time the browser must be
# on the screen within the eight clock ticks the request waits (a second, with tmux's delays).
# Goal: at least 99 of 100.
set -euo pipefail
build=$(cd "$1" && pwd)
tries=${2:-100}
here=$(cd "$(dirname "$0")/.." && pwd)
command -v tmux >/dev/null || { echo "busy printer: tmux is not installed, not measured"; exit 0; }
dir=$(mktemp -d /tmp/vorlent-busy-XXXXXX)
sock="$dir/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
"$here/scripts/demo-data.sh" "$build" "$dir" >/dev/null
printf 'set -g status off\nset -g escape-time 10\n' >"$dir/tmux.conf"
t() { tmux -S "$sock" -f "$dir/tmux.conf" "$@"; }
bar="View   Search   Paste   Unload"
shown() { t capture-pane -p -t b | grep -q "$bar"; }
# Polls for up to $1 seconds until `shown` gives $2 (0: shown, 1: not shown).
wait_for() {
  local i
  for ((i = 0; i < ${1%.*} * 50 + 50; i++)); do
    if shown; then [ "$2" = 0 ] && return 0; else [ "$2" = 1 ] && return 0; fi
    sleep 0.02
  done
  return 1
}
t new-session -d -s b -x 100 -y 30 \
  "cd '$dir' && env -u VORLENT_HOST_SOCKET -u ENV SHELL=/bin/sh TERM=tmux-256color ./vorlent"
sleep 1
t send-keys -t b -l 'while :; do date; sleep 0.02; done'
t send-keys -t b Enter
sleep 0.5
popped=0
for ((n = 0; n < tries; n++)); do
  t send-keys -t b M-R
  if wait_for 1 0; then popped=$((popped + 1)); fi
  # Esc closes the About window of the first pop-up, then the browser.
  for ((k = 0; k < 5; k++)); do
    shown || break
    t send-keys -t b Escape
    sleep 0.15
  done
  sleep 0.1
done
need=$(((tries * 99 + 99) / 100))
verdict=$([ "$popped" -ge "$need" ] && echo met || echo "NOT met")
echo "busy printer (every 20 ms): popped up $popped of $tries tries; goal at least $need: $verdict"
