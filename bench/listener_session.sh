#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a listener hears in a scripted stretch of work (listener_session.txt), replayed in
# real time through quorl into quorlvox in WAV mode with --pace (each sentence lasts as it
# sounds), once for each tree given: sentences and seconds of speech per hour, the share of
# speech spent on project names, how many sentences a listener can place in their project,
# and which sentences were said.
# usage: bench/listener_session.sh NAME=BUILD-DIR:SOURCE-DIR[@PROJECT] [...]
#   e.g. before=/tmp/base/build:/tmp/base after=build:.   away=build:. at=build:.@webshop
# SCRIPT=FILE replays another script of the same form (listener_day.txt, a longer day).
# Each BUILD-DIR holds quorl and companion/quorlvox; each SOURCE-DIR the Claude Code plugin
# (share/quorl/claude-code/hooks/hooks.json) whose hook commands the replay runs. The runs
# go on at once, each on its own private bus, in its own HOME and XDG folders. With
# @PROJECT the events come from xterms on a display of the run's own (Xvfb, openbox), one
# per project, and the listener is at PROJECT's for the first half (its window active, the
# pointer moved before each event), at another window for the second.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script=${SCRIPT:-$here/listener_session.txt}
(($# > 0)) || { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
tmp=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [[ -n ${KEEP:-} ]] && echo "kept $tmp" || rm -rf "$tmp"
}
trap cleanup EXIT
span=$(awk '!/^#/ && NF { last = $1 } END { print last }' "$script")
mapfile -t projects < <(awk '!/^#/ && NF { print $2 }' "$script" | sort -u)

# terminals DIR: a display of the run's own with an xterm per project, each running the
# lines written to its FIFO (DIR/PROJECT.fifo), and one more in the home folder; their
# pids in terminalPids.
terminalPids=()
terminals() {
  local dir=$1 name fd
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" 2>/dev/null &
  terminalPids+=($!)
  until [[ -s $dir/display ]]; do sleep 0.05; done
  export DISPLAY=:$(cat "$dir/display")
  until xprop -root >/dev/null 2>&1; do sleep 0.05; done
  XDG_DATA_DIRS=/usr/share openbox --sm-disable >/dev/null 2>&1 &
  terminalPids+=($!)
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.05; done
  unset TERM_PROGRAM TMUX TMUX_PANE
  for name in "${projects[@]}" home; do
    mkfifo "$dir/$name.fifo"
    exec {fd}<>"$dir/$name.fifo"
    local folder=$dir/home/src/$name
    [[ $name != home ]] || folder=$dir/home
    xterm -title "$name" -e bash -c "cd '$folder' && exec bash --norc -i <'$dir/$name.fifo'" \
      2>/dev/null &
    terminalPids+=($!)
    until xdotool search --name "^$name\$" >"$dir/$name.window" 2>/dev/null; do sleep 0.05; done
  done
}
lookAt() { # lookAt DIR NAME: that xterm active, the pointer moved over it
  local window
  window=$(head -1 "$1/$2.window")
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool mousemove --window "$window" $((RANDOM % 50 + 5)) $((RANDOM % 50 + 5))
}

# run NAME BUILD SOURCE [PROJECT]: replays the script into that tree's quorlvox; its folder
# is $tmp/NAME. With PROJECT, through the xterms, at PROJECT's for the first half.
run() {
  local name=$1 build=$2 source=$3 at=${4:-} dir=$tmp/$1
  local quorl=$build/quorl quorlvox=$build/companion/quorlvox
  local hooks=$source/share/quorl/claude-code/hooks/hooks.json
  mkdir -p "$dir"/{home,config,data,runtime,wav}
  chmod 700 "$dir/runtime"
  export HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data
  export XDG_RUNTIME_DIR=$dir/runtime XDG_DATA_DIRS=$dir/none
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
  # No display but the run's own: quorlvox would follow the one this shell has.
  unset DISPLAY WAYLAND_DISPLAY
  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" &
  # A run that fails or is stopped takes its bus, its quorlvox and its display with it
  # (each run is a subshell of its own, so these are its own).
  bus=$! companion=
  trap 'kill $companion $bus "${terminalPids[@]}" 2>/dev/null || true' EXIT
  for project in "${projects[@]}"; do mkdir -p "$dir/home/src/$project/.git"; done
  until [[ -S $dir/bus ]]; do sleep 0.05; done
  [[ -z $at ]] || terminals "$dir"
  "$quorlvox" --wav "$dir/wav" --pace >"$dir/quorlvox.out" 2>&1 &
  companion=$!
  until busctl --user status ai.quenlow.quorlvox >/dev/null 2>&1; do sleep 0.05; done
  local start when project what rest command line
  start=$(date +%s.%N)
  echo "$start" >"$dir/start"
  while read -r when project what rest; do
    [[ -z $when || $when == \#* ]] && continue
    while awk -v s="$start" -v a="$when" -v n="$(date +%s.%N)" 'BEGIN { exit !(n - s < a) }'; do
      sleep 0.05
    done
    cd "$dir/home/src/$project"
    if [[ -n $at ]]; then
      if awk -v a="$when" -v h="$span" 'BEGIN { exit !(a < h / 2) }'; then
        lookAt "$dir" "$at"
      else
        lookAt "$dir" home
      fi
    fi
    if [[ $what == command ]]; then
      read -r status seconds command <<<"$rest"
      if [[ -n $at ]]; then
        printf -v line '%q command --status %q --seconds %q -- %q' "$quorl" "$status" "$seconds" \
          "$command"
        printf '%s\n' "$line" >"$dir/$project.fifo"
      else
        "$quorl" command --status "$status" --seconds "$seconds" -- "$command"
      fi
    else
      local attended=1
      if [[ $rest == "p "* ]]; then attended=0 rest=${rest#p }; fi
      local event payload
      event=$(jq -r .hook_event_name <<<"$rest")
      payload=$(jq -c --arg cwd "$PWD" '. + {cwd: $cwd}' <<<"$rest")
      command=$(jq -r --arg e "$event" '.hooks[$e][0].hooks[0].command' "$hooks")
      # The plugin's command for the event, as Claude Code runs it.
      if [[ -n $at ]]; then
        printf -v line 'printf %%s %q | CLAUDE_CODE_SESSION_ATTENDED=%q PATH=%q sh -c %q' \
          "$payload" "$attended" "$build:$PATH" "$command"
        printf '%s\n' "$line" >"$dir/$project.fifo"
      else
        CLAUDE_CODE_SESSION_ATTENDED=$attended PATH=$build:$PATH sh -c "$command" <<<"$payload"
      fi
    fi
  done <"$script"
  # Until everything waiting has been said.
  until [[ $(busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox \
    ai.quenlow.quorlvox.Control Status 2>/dev/null) == "bxuss false 0 0 \"\""* ]]; do sleep 0.2; done
  busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control Quit >/dev/null
  wait "$companion" || true
  for pid in "${terminalPids[@]}"; do kill "$pid" 2>/dev/null || true; done
  kill "$bus"
  wait "$bus" || true
}

names=()
for tree in "$@"; do
  name=${tree%%=*} dirs=${tree#*=} at=
  if [[ $dirs == *@* ]]; then at=${dirs##*@} dirs=${dirs%@*}; fi
  build=$(realpath "${dirs%%:*}") source=$(realpath "${dirs#*:}")
  names+=("$name")
  (run "$name" "$build" "$source" "$at") &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
pids=()

# The figures of one run: every spoken sentence with its WAV's length, in order.
report() {
  local dir=$tmp/$1 wavs
  mapfile -t wavs < <(ls "$dir/wav")
  jq -r 'select(.spoken) | .text' "$dir/data/QuorlVox/voice-log.jsonl" >"$dir/said"
  local i=0 text voiced
  while IFS= read -r text; do
    # Voiced: the file without its pauses of 20 ms or more below -45 dB of full scale.
    voiced=$(sox "$dir/wav/${wavs[i]}" -n silence 1 0.02 -45d -1 0.02 -45d stat 2>&1 |
      awk '/^Length/ { print $3 }')
    printf '%s\t%s\t%s\n' "$(soxi -D "$dir/wav/${wavs[i]}")" "$text" "$voiced"
    i=$((i + 1))
  done <"$dir/said" >"$dir/timed"
  placed "$1" >"$dir/placed"
}

# placed NAME: how many of the sentences said a listener can place in their project, and
# how many were said: a sentence is placed when its project's name leads it, when its
# project is the one last named (the listener's guess), or when no other project had an
# event (said or not) in the ten minutes before it came.
placed() {
  local dir=$tmp/$1
  jq -r 'select(.spoken) | [.time, .project, .text] | @tsv' "$dir/data/QuorlVox/voice-log.jsonl" |
    awk -F'\t' -v start="$(cat "$dir/start")" -v script="$script" '
      BEGIN {
        while ((getline line < script) > 0) {
          if (line ~ /^#/ || line !~ /[^ ]/) continue
          split(line, field, " "); n++; at[n] = start + field[1]; of[n] = field[2]
        }
      }
      { said++; lead = $2; gsub(/_/, " ", lead)
        named = $2 != "" && (index($3, lead ": ") == 1 || index($3, lead "\047s ") == 1 ||
          index($3, lead "\047 ") == 1)
        others = 0
        for (i = 1; i <= n; i++) if (of[i] != $2 && at[i] <= $1 && at[i] > $1 - 600) others = 1
        if (named || $2 == guess || !others) ok++
        if (named) guess = $2 }
      END { printf "%d of %d\n", ok, said }'
}
echo "| run | sentences | speech (s) | sentences/hour | speech s/hour | on project names | asks | done | voiced s/hour | placed in their project |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for name in "${names[@]}"; do
  report "$name"
  # A project's name leads as "name: " or as the owner ("name's ", "names' "); its share
  # of a sentence's time is taken as its share of the characters.
  awk -F'\t' -v name="$name" -v span="$span" '
    { n++; total += $1; voiced += $3
      if (match($2, /^[a-z][a-z ]*(: |\047s |\047 )/)) lead += $1 * (RLENGTH - 1) / length($2)
      if ($2 ~ /asks to use|needs your permission/) asks++
      if ($2 ~ /Claude is done/) done++ }
    END { printf "| %s | %d | %.0f | %.0f | %.0f | %.0f%% | %d | %d | %.0f | %s |\n", name, n,
            total, n * 3600 / span, total * 3600 / span, 100 * lead / total, asks, done,
            voiced * 3600 / span, placed }' \
    placed="$(cat "$tmp/$name/placed")" "$tmp/$name/timed"
done
for name in "${names[@]}"; do
  echo
  echo "$name: what was said (seconds, sentence)"
  awk -F'\t' '{ printf "  %5.1f  %s\n", $1, $2 }' "$tmp/$name/timed"
  jq -r 'select(.spoken | not) | "        not said (\(.reason // "no reason")): \(.text)"' \
    "$tmp/$name/data/QuorlVox/voice-log.jsonl"
done
