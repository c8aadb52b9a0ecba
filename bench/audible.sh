#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# From the start of `quorl say` (quorlvox running) to the first non-silent sample at the
# sound server's null sink monitor, through PulseAudio and through PipeWire's pulse server,
# beside `spd-say` (a running speech-dispatcher) and `espeak-ng TEXT` on the same server
# and a floor (an open stream playing at once). Two kinds of text, apart: one that starts
# with a vowel and one that starts with a plosive. Rounds in shuffled order, ratios per
# round; warm, and after a long silence (quorlvox's stream corked); on PipeWire the floor
# and quorl say again with the graph's quantum forced lower; then quorlvox's wake-ups
# while idle. Private bus, runtime folder and servers; prints Markdown tables and the
# machine's load at the start and the end.
#   bench/audible.sh [WARM_ROUNDS [COLD_ROUNDS]]    (default 20 and 3: about 30 minutes)
# COLD_SECONDS (30) and IDLE_SECONDS (60) are the silences; FORCED_ROUNDS (10) the rounds
# with clock.force-quantum (FORCED_QUANTUM, 64); SERVERS ("PulseAudio PipeWire") the
# servers; QUORLVOX_ARGS go to quorlvox (--engine espeak-ng, --voice slt) to time another
# engine or voice.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
warm=${1:-20}
cold=${2:-3}
coldSeconds=${COLD_SECONDS:-30}
idleSeconds=${IDLE_SECONDS:-60}
forcedRounds=${FORCED_ROUNDS:-10}
forcedQuantum=${FORCED_QUANTUM:-64}
servers=${SERVERS:-PulseAudio PipeWire}
build=$root/build-bench
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORL_TESTS=OFF >/dev/null
fi
ninja -C "$build" quorl quorlvox >/dev/null
# shellcheck source=rounds.sh
source "$root/bench/rounds.sh"
loadAtStart=$(machine_load)

tmp=$(mktemp -d)
pids=()
stopAll() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
bus=""
trap 'stopAll; [[ -z $bus ]] || kill "$bus"; rm -rf "$tmp"' EXIT
# shellcheck disable=SC2046 # pkg-config's words
c++ -std=c++20 -O2 -o "$tmp/audible" "$root/bench/audible.cpp" \
  $(pkg-config --cflags --libs libpulse-simple) -pthread
# shellcheck disable=SC2046 # pkg-config's words
cc -O2 -o "$tmp/sdbus_send" "$root/bench/sdbus_send.c" $(pkg-config --cflags --libs libsystemd)

export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime XDG_DATA_HOME=$tmp/data
export XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/bus
unset PULSE_SERVER QUORLVOX_WAV_DIR
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# shellcheck source=../companion/tests/wait_until.sh
source "$root/companion/tests/wait_until.sh"
# shellcheck source=../companion/tests/pipewire.sh
source "$root/companion/tests/pipewire.sh"
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" 2>/dev/null &
bus=$!
busUp() { test -S "$tmp/bus"; }
waitUntil 10 busUp
sinkUp() { pactl list short sinks 2>/dev/null | grep -q null; }

# The PipeWire graph's quantum at 48 kHz while a bench runs: the median of the periods
# that pw-profiler sees in a second (it writes its plot files where it runs).
measureQuantum() {
  sleep 3
  mkdir -p "$tmp/profiler"
  (cd "$tmp/profiler" && timeout 1 pw-profiler -o periods.log >/dev/null 2>&1) || true
  awk '{print $1}' "$tmp/profiler/periods.log" | percentiles | awk '{printf "%d", $1 * 48000 / 1e6 + 0.5}'
}

run() { # run SERVER
  local server=$1 vox
  case $server in
    PulseAudio)
      pulseaudio --daemonize=no -n --exit-idle-time=-1 -L "module-null-sink sink_name=null" \
        -L "module-native-protocol-unix auth-anonymous=1" 2>/dev/null &
      pids+=("$!")
      waitUntil 20 sinkUp
      ;;
    PipeWire)
      startPipeWire3 /dev/null || true
      pids+=("${pipewirePids[@]}")
      pactl load-module module-null-sink sink_name=null >/dev/null
      waitUntil 20 sinkUp
      pactl set-default-sink null 2>/dev/null || true
      ;;
  esac
  speech-dispatcher -s -t 0 >/dev/null 2>&1 &
  pids+=("$!")
  speechdUp() { test -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock"; }
  waitUntil 20 speechdUp
  # shellcheck disable=SC2086 # QUORLVOX_ARGS: words to hand on, such as --engine espeak-ng
  "$build/companion/quorlvox" ${QUORLVOX_ARGS:-} >/dev/null 2>&1 &
  vox=$!
  pids+=("$vox")
  named() { busctl --user status ai.quenlow.quorlvox >/dev/null 2>&1; }
  waitUntil 10 named
  # Everything said once, so that the warm rounds are warm.
  "$build/quorl" say "ready"
  spd-say "ready"
  sleep 2
  "$tmp/audible" "$warm" "$cold" "$coldSeconds" "$build/quorl" "$tmp/sdbus_send" >"$tmp/$server.trials" &
  local bench=$!
  [[ $server != PipeWire ]] || graphQuantum=$(measureQuantum)
  wait "$bench"
  if [[ $server == PipeWire ]]; then
    # What the graph's quantum costs: quorl say and the floor with it forced lower, which
    # only the server's own setting does (pipewire-pulse holds a pulse client's latency
    # at 256/48000 at least, whatever it asks for).
    pw-metadata -n settings 0 clock.force-quantum "$forcedQuantum" >/dev/null
    "$tmp/audible" "$forcedRounds" 0 0 "$build/quorl" "$tmp/sdbus_send" quorl signal floor \
      >"$tmp/forced.trials" &
    bench=$!
    forcedGraphQuantum=$(measureQuantum)
    wait "$bench"
    pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null
  fi
  # Idle: once quorlvox has closed its stream, count its context switches.
  sleep 7
  switches() { cat /proc/"$vox"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'; }
  local before after
  before=$(switches)
  sleep "$idleSeconds"
  after=$(switches)
  echo "$server $((after - before))" >>"$tmp/idle"
  stopAll
  # The next speech-dispatcher would take the socket and pid file left for its own.
  rm -rf "$XDG_RUNTIME_DIR/speech-dispatcher"
}

for server in $servers; do run "$server"; done

# trials: PHASE ROUND KIND NAME MS (a negative MS: nothing was heard within 10 s)
nameOf() { case $1 in quorl) echo "quorl say" ;; signal) echo "the say event sent by sdbus_send" ;; *) echo "$1" ;; esac; }
echo "load at start: $loadAtStart; at the end: $(machine_load)"
echo
echo "| server | phase | text | contender | runs | median ms | min ms | max ms |"
echo "|---|---|---|---|---:|---:|---:|---:|"
for server in $servers; do
  for phase in warm cold; do
    for kind in vowel plosive -; do
      for name in quorl signal spd-say espeak-ng floor; do
        values=$(awk -v p="$phase" -v k="$kind" -v n="$name" '$1 == p && $3 == k && $4 == n && $5 >= 0 {print $5}' \
          "$tmp/$server.trials")
        [[ -n $values ]] || continue
        printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$server" "$phase" "$kind" "$(nameOf "$name")" \
          "$(wc -l <<<"$values")" "$(percentiles <<<"$values" | cut -d' ' -f1)" \
          "$(sort -g <<<"$values" | head -n 1)" "$(sort -g <<<"$values" | tail -n 1)"
      done
    done
  done
done
unheard=$(cat "$tmp"/*.trials | awk '$5 < 0' | wc -l)
echo
echo "Trials in which nothing was heard within 10 s: $unheard."
echo
# Each round's own ratio of OTHER's time to REFERENCE's on the same text, one a line.
ratios() { # ratios FILE PHASE KIND REFERENCE OTHER
  awk -v p="$2" -v k="$3" -v ref="$4" -v o="$5" '$1 == p && $3 == k && $5 > 0 {v[$2, $4] = $5; r[$2] = 1}
    END {for (i in r) if (v[i, ref] > 0 && v[i, o] > 0) print v[i, o] / v[i, ref]}' "$1"
}
summed() { percentiles | awk '{printf "%.2f (%.2f-%.2f)", $1, $2, $3}'; }
echo "| server | phase | text | rounds | spd-say / quorl say, median of the rounds' ratios (10th-90th) | espeak-ng / quorl say | spd-say / sdbus_send |"
echo "|---|---|---|---:|---:|---:|---:|"
for server in $servers; do
  for phase in warm cold; do
    for kind in vowel plosive; do
      count=$(ratios "$tmp/$server.trials" "$phase" "$kind" quorl spd-say | wc -l)
      ((count > 0)) || continue
      printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$server" "$phase" "$kind" "$count" \
        "$(ratios "$tmp/$server.trials" "$phase" "$kind" quorl spd-say | summed)" \
        "$(ratios "$tmp/$server.trials" "$phase" "$kind" quorl espeak-ng | summed)" \
        "$(ratios "$tmp/$server.trials" "$phase" "$kind" signal spd-say | summed)"
    done
  done
done
echo
forcedMedian() { # forcedMedian FILE KIND NAME
  awk -v k="$2" -v n="$3" '$1 == "warm" && $3 == k && $4 == n && $5 >= 0 {print $5}' "$1" |
    percentiles | cut -d' ' -f1
}
forcedRow() { # forcedRow NAME QUANTUM FILE
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$2" "$(forcedMedian "$3" - floor)" \
    "$(forcedMedian "$3" vowel quorl)" "$(forcedMedian "$3" plosive quorl)" \
    "$(forcedMedian "$3" vowel signal)" "$(forcedMedian "$3" plosive signal)"
}
if [[ -f $tmp/forced.trials ]]; then
  echo "| PipeWire, warm, median ms | graph quantum | floor | quorl say, vowel | quorl say, plosive | sdbus_send, vowel | sdbus_send, plosive |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  forcedRow "as it runs here" "${graphQuantum:-?}" "$tmp/PipeWire.trials"
  forcedRow "clock.force-quantum $forcedQuantum" "${forcedGraphQuantum:-?}" "$tmp/forced.trials"
  echo
fi
echo "| server | quorlvox context switches while idle |"
echo "|---|---:|"
while read -r server count; do echo "| $server | $count in ${idleSeconds} s |"; done <"$tmp/idle"
[[ -z ${KEEP:-} ]] || cp "$tmp"/*.trials "${KEEP}"/ 2>/dev/null || true
