#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What looking costs: the time a presence check adds to an event that is spoken (median of
# RUNS, beside the same event's path without the check), on an X display (Xvfb, openbox,
# an xterm in front and one in the event's folder behind it) and through a private tmux
# server (a pane in the event's folder in a window not shown); then quorlvox's wake-ups
# while idle with the X display's source on (context switches in IDLE_SECONDS, default 60).
# Private bus, display, tmux server and folders; prints Markdown tables.
#   bench/presence.sh [RUNS]    (default 200)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=find_quorl.sh
source "$here/find_quorl.sh"
# shellcheck source=../companion/tests/wait_until.sh
source "$here/../companion/tests/wait_until.sh"
build_bench presence_check quorlvox
build=$here/../build-bench
runs=${1:-200}
idleSeconds=${IDLE_SECONDS:-60}

tmp=$(mktemp -d)
pids=()
cleanup() {
  local pid
  tmux kill-server 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [[ -n ${KEEP:-} ]] && echo "kept $tmp" || rm -rf "$tmp"
}
trap cleanup EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
export XDG_RUNTIME_DIR=$tmp/runtime DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/bus
export TMUX_TMPDIR=$tmp/tmux
unset TMUX TMUX_PANE WAYLAND_DISPLAY
folder=$tmp/home/src/webshop
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$folder/.git"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$TMUX_TMPDIR"
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" &
pids+=($!)
waitUntil 10 test -S "$tmp/bus"

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$tmp/display" 2>/dev/null &
pids+=($!)
waitUntil 10 test -s "$tmp/display"
export DISPLAY=:$(cat "$tmp/display")
XDG_DATA_DIRS=/usr/share openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
waitUntil 10 managed
xterm -title behind -e bash -c "cd '$folder' && exec sleep infinity" 2>/dev/null &
pids+=($!)
xterm -title front -e bash -c "cd '$HOME' && exec sleep infinity" 2>/dev/null &
pids+=($!)
found() { xdotool search --name "^$1\$" >/dev/null 2>&1; }
waitUntil 10 found behind
waitUntil 10 found front
front=$(xdotool search --name '^front$' | head -1)
xdotool windowactivate --sync "$front"
xdotool mousemove --window "$front" 10 10
tmux -f /dev/null new-session -d -s work -c "$HOME"
tmux new-window -d -t work: -c "$folder"

echo "quorlvox's event flow, from an event's JSON text to the speech queue ($runs runs, median):"
echo
echo "| event | without the check (ms) | with it (ms) | added (ms) |"
echo "|---|---:|---:|---:|"
"$build/presence_check" "$runs" "$folder" "" "from an xterm not in front (X display)"
"$build/presence_check" "$runs" "$folder" tmux \
  "from a tmux pane, no tmux client in the window in front"
# A client of the same server in front, showing another window: tmux has to be asked.
xterm -title front-tmux -e tmux attach -t work 2>/dev/null &
pids+=($!)
waitUntil 10 found front-tmux
client=$(xdotool search --name '^front-tmux$' | head -1)
xdotool windowactivate --sync "$client"
xdotool mousemove --window "$client" 12 12
attached() { [[ -n $(tmux list-clients 2>/dev/null) ]]; }
waitUntil 10 attached
"$build/presence_check" "$runs" "$folder" tmux \
  "from a tmux pane not shown, its client in front (a tmux query)"
echo

"$build/companion/quorlvox" --wav "$tmp/wav" --verbose >"$tmp/quorlvox.out" 2>&1 &
vox=$!
pids+=("$vox")
connected() { grep -q 'presence: X display' "$tmp/quorlvox.out"; }
waitUntil 10 connected
sleep 2
switches() { cat /proc/"$vox"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'; }
before=$(switches)
sleep "$idleSeconds"
after=$(switches)
echo "| quorlvox idle, X display's source on | context switches |"
echo "|---|---:|"
echo "| $idleSeconds s | $((after - before)) |"
