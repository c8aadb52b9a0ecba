#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Looking at a tmux pane, end to end with the installed tree and no display: a private tmux
# server (TMUX_TMPDIR in the test's folder, focus-events on) with two windows whose bash runs
# the installed shell integration, and a client attached through a pseudo-terminal (script)
# whose input is a FIFO, so that the test can send the focus-in and focus-out sequences a
# terminal sends (ESC [ I, ESC [ O). Lines are typed into the panes with send-keys, which is
# no input of the client.
# usage: looking_tmux.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: looking_tmux.sh BUILD_DIR}" && pwd)
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

cleanup() {
  tmux kill-server 2>/dev/null || true
  stopStarted
  removeTmp
}

root=$tmp/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
companionSession
unset DISPLAY WAYLAND_DISPLAY TMUX TMUX_PANE
export PATH=$tmp/bin:$root/usr/bin:/usr/bin:/bin
export TMUX_TMPDIR=$tmp/tmux
mkdir -m 700 "$TMUX_TMPDIR"
startBus "$tmp/bus"
log=$XDG_DATA_HOME/QuorlVox/voice-log.jsonl

mkdir -p "$tmp/bin" "$tmp/projects/shop/.git" "$tmp/projects/api/.git"
makePrograms "$tmp/bin" lint bundle deploy migrate package release compile
cat >"$tmp/rc" <<EOF
. $root/usr/share/quorl/quorl.bash
QUORL_COMMAND_MIN_SECONDS=0.3
PS1='\$ '
EOF
cat >"$tmp/tmux.conf" <<EOF
set -g focus-events on
set -g default-command "bash --rcfile $tmp/rc -i"
EOF
tmux -f "$tmp/tmux.conf" new-session -d -s work -n shop -c "$tmp/projects/shop" -x 80 -y 24
tmux new-window -t work: -n api -c "$tmp/projects/api"
tmux select-window -t work:shop
prompted() { tmux capture-pane -p -t "work:$1" | grep -q '^\$'; }
waitUntil 20 prompted shop
waitUntil 20 prompted api

# The client: tmux attach on a pseudo-terminal of script's, fed from a FIFO.
mkfifo "$tmp/client.in"
exec {client}<>"$tmp/client.in"
script -qfc "tmux attach -t work" /dev/null <"$tmp/client.in" >"$tmp/client.out" 2>&1 &
started+=($!)
attached() { [[ $(tmux list-clients -F '#{client_flags}' 2>/dev/null) == *attached* ]]; }
waitUntil 20 attached
focus() { # focus in|out: the sequence the client's terminal sends, and tmux has it
  if [[ $1 == in ]]; then printf '\033[I' >&"$client"; else printf '\033[O' >&"$client"; fi
  hasFocus() { [[ $(tmux list-clients -F '#{client_flags}') == *focused* ]]; }
  if [[ $1 == in ]]; then waitUntil 10 hasFocus; else waitUntil 10 eval '! hasFocus'; fi
}
run() { tmux send-keys -t "work:$1" "$2" Enter; } # run WINDOW LINE


startQuorlvox

focus in
run shop lint
run api bundle
check "a command of the pane shown by the focused client is not said (looking)" fateIs 'lint succeeded' looking
check "a command of the pane in the other window is said" fateIs 'bundle succeeded' spoken
focus out
run shop deploy
check "once the client's terminal loses focus (ESC [ O), it is said" fateIs 'deploy succeeded' spoken
focus in
run shop migrate
check "and focus back (ESC [ I) makes it quiet again" fateIs 'migrate succeeded' looking
run shop package
waitUntil 20 grep -q "held (looking) command: .*package" "$tmp/quorlvox.out" || true
tmux select-window -t work:api
check "switching to the other window within 2 s gets the held sentence said" \
  fateIs 'package succeeded' spoken
tmux select-window -t work:shop
tmux set -g focus-events off
run shop release
check "focus-events off: focus is not known, a success is still held (maybe)" \
  fateIs 'release succeeded' looking
run shop 'release 1'
check "focus-events off: a failure is said" fateIs 'release failed' spoken
tmux set -g focus-events on
tmux detach-client -s work
detached() { ! attached; }
waitUntil 20 detached
run shop compile
check "no client attached: said" fateIs 'compile succeeded' spoken

quorlvox --check >"$tmp/check" 2>&1 || true
check "--check finds the tmux server and its focus-events" \
  grep -qE "^OK    tmux: server $TMUX_TMPDIR/tmux-[0-9]+/default: a pane counts as looked at" "$tmp/check"
check "--check says that without a display focus is unknown" \
  grep -qE "^OK    focus: no display .*focus unknown, sentences are spoken" "$tmp/check"
summary
