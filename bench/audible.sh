#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# From the start of `quorl say` (quorlvox running) to the first non-silent sample at the
# sound server's null sink monitor, through PulseAudio and through PipeWire's pulse server,
# beside `spd-say` (a running speech-dispatcher) and `espeak-ng TEXT` on the same server
# and a floor (an open stream playing at once). Rounds in shuffled order, ratios per round;
# warm, and after a long silence (quorlvox's stream closed); then quorlvox's wake-ups while
# idle. Private bus, runtime folder and servers; prints Markdown tables.
#   bench/audible.sh [WARM_ROUNDS [COLD_ROUNDS]]    (default 20 and 2: about 8 minutes)
# COLD_SECONDS (30) and IDLE_SECONDS (60) are the silences; QUORLVOX_ARGS go to quorlvox
# (--engine espeak-ng, --voice slt) to time another engine or voice.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
warm=${1:-20}
cold=${2:-2}
coldSeconds=${COLD_SECONDS:-30}
idleSeconds=${IDLE_SECONDS:-60}
build=$root/build-bench
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORL_TESTS=OFF >/dev/null
fi
ninja -C "$build" quorl quorlvox >/dev/null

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
c++ -std=c++20 -O2 -o "$tmp/audible" "$root/bench/audible.cpp" \
  $(pkg-config --cflags --libs libpulse-simple) -pthread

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

# The median of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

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
  "$tmp/audible" "$warm" "$cold" "$coldSeconds" "$build/quorl" >"$tmp/$server.trials"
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

run PulseAudio
run PipeWire

echo "| server | phase | contender | runs | median ms | min ms | max ms |"
echo "|---|---|---|---:|---:|---:|---:|"
for server in PulseAudio PipeWire; do
  for phase in warm cold; do
    for name in quorl spd-say espeak-ng floor; do
      values=$(awk -v p="$phase" -v n="$name" '$1 == p && $3 == n && $4 >= 0 {print $4}' "$tmp/$server.trials")
      [[ -n $values ]] || continue
      printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$server" "$phase" "${name/quorl/quorl say}" \
        "$(wc -l <<<"$values")" "$(median <<<"$values")" \
        "$(sort -g <<<"$values" | head -n 1)" "$(sort -g <<<"$values" | tail -n 1)"
    done
  done
done
echo
echo "| server | phase | spd-say / quorl say, median of the rounds' ratios | espeak-ng / quorl say |"
echo "|---|---|---:|---:|"
for server in PulseAudio PipeWire; do
  for phase in warm cold; do
    ratios=$(awk -v p="$phase" '$1 == p && $4 > 0 {v[$2, $3] = $4; rounds[$2] = 1}
      END {for (r in rounds) if (v[r, "quorl"] > 0) print v[r, "spd-say"] / v[r, "quorl"], v[r, "espeak-ng"] / v[r, "quorl"]}' \
      "$tmp/$server.trials")
    [[ -n $ratios ]] || continue
    printf '| %s | %s | %.2f | %.2f |\n' "$server" "$phase" "$(cut -d' ' -f1 <<<"$ratios" | median)" \
      "$(cut -d' ' -f2 <<<"$ratios" | median)"
  done
done
echo
echo "| server | quorlvox context switches while idle |"
echo "|---|---:|"
while read -r server count; do echo "| $server | $count in ${idleSeconds} s |"; done <"$tmp/idle"
[[ -z ${KEEP:-} ]] || cp "$tmp"/*.trials "${KEEP}"/ 2>/dev/null || true
