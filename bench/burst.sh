#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quorlvox under a burst of events, on a private session bus: whether it keeps up with
# the bus (dbus-daemon's queue towards it stays small), what it costs, and whether the
# sentences it said are still in the voice log afterwards.
#
#   bench/burst.sh [QUORLVOX_BINARY]
#
# burst_send.c posts RATE command events a second for SECONDS seconds, each with its own
# duration (so the repeat rule silences none), from six project folders in turn (git
# repositories, the events two and three folders below their top). MODE=playback
# (default) plays through a private PulseAudio with a null sink, as on a desktop, so
# nearly every event is dropped from the queue; MODE=paced speaks into WAV files, each
# lasting as long as it sounds; MODE=wav synthesizes WAV files as fast as espeak-ng can. While the burst lasts, dbus-daemon's statistics of quorlvox's
# connection (org.freedesktop.DBus.Debug.Stats) are read every 0.2 s.
#
# Environment: RATE (default 1000), DURATION (seconds, default 10), MODE, KEEP=1 keeps the temp
# folder. Needs: dbus-daemon, busctl, jq, cc, pkg-config, libsystemd-dev, espeak-ng's
# library (the quorlvox build).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
rate="${RATE:-1000}"
seconds="${DURATION:-10}"
mode="${MODE:-playback}"

tools=(dbus-daemon busctl jq cc pkg-config)
[[ "$mode" == playback ]] && tools+=(pulseaudio pactl)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "burst.sh: $tool is missing" >&2; exit 1; }
done
if [[ $# -ge 1 ]]; then
  quorlvox="$(realpath "$1")"
else
  build="$root/build-bench"
  if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORL_TESTS=OFF >/dev/null
  fi
  ninja -C "$build" quorlvox >/dev/null
  quorlvox="$build/companion/quorlvox"
fi
[[ -x "$quorlvox" ]] || { echo "burst.sh: $quorlvox is not executable" >&2; exit 1; }
# shellcheck source=bench/rounds.sh
source "$here/rounds.sh"
load_start="$(machine_load)"

tmp="$(mktemp -d /tmp/quorl-bench-burst.XXXXXX)"
daemon_pid=""
companion_pid=""
sound_pid=""
cleanup() {
  # Only the processes this script started, by their pids.
  [[ -n "$companion_pid" ]] && kill "$companion_pid" 2>/dev/null && wait "$companion_pid" 2>/dev/null
  [[ -n "$sound_pid" ]] && kill "$sound_pid" 2>/dev/null && wait "$sound_pid" 2>/dev/null
  [[ -n "$daemon_pid" ]] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
  if [[ "${KEEP:-}" == 1 ]]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck disable=SC2046  # pkg-config prints several words on purpose
cc -O2 -o "$tmp/burst_send" "$here/burst_send.c" $(pkg-config --cflags --libs libsystemd)

folders=()
for project in webshop quorl dotfiles infra blog gateway; do
  mkdir -p "$tmp/home/src/$project/.git" "$tmp/home/src/$project/src/components/forms"
  folders+=("$tmp/home/src/$project/src/components" "$tmp/home/src/$project/src/components/forms")
done

# A private bus and private folders: nothing here reaches the user's session.
mkdir -p "$tmp/config" "$tmp/data" "$tmp/runtime" "$tmp/wav"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config"
export XDG_RUNTIME_DIR="$tmp/runtime"
dbus-daemon --session --nofork --print-address --address="unix:path=$tmp/bus" \
  >"$tmp/address" 2>"$tmp/daemon.log" &
daemon_pid=$!
for _ in $(seq 100); do [[ -s "$tmp/address" ]] && break; sleep 0.05; done
[[ -s "$tmp/address" ]] || { echo "burst.sh: the bus did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/bus"

if [[ "$mode" == playback ]]; then
  # A sound server of the script's own, in the private runtime folder, playing into a
  # null sink: the desktop's own sound is never touched.
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    --load=module-native-protocol-unix --load="module-null-sink sink_name=bench" \
    >"$tmp/pulseaudio.log" 2>&1 &
  sound_pid=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || { echo "burst.sh: the sound server did not start" >&2; exit 1; }
fi

total=$((rate * seconds))
output=(--wav "$tmp/wav")
[[ "$mode" == paced ]] && output+=(--pace)
# Playback is told by the verbose lines ("end KIND: spoken"), not by files.
[[ "$mode" == playback ]] && output=(--verbose)
"$quorlvox" "${output[@]}" --quit-after "$total" >"$tmp/quorlvox.out" 2>&1 &
companion_pid=$!
owner=""
for _ in $(seq 200); do
  owner=$(busctl --user call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
    GetNameOwner s ai.quenlow.quorlvox 2>/dev/null | awk '{print $2}' | tr -d '"') && [[ -n "$owner" ]] && break
  sleep 0.05
done
[[ -n "$owner" ]] || { echo "burst.sh: quorlvox did not take its name" >&2; exit 1; }

stat_of() { # stat_of KEY: one of dbus-daemon's statistics of quorlvox's connection
  busctl --user --json=short call org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.Debug.Stats GetConnectionStats s "$owner" 2>/dev/null |
    jq -r --arg k "$1" '.data[0][$k].data // 0'
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

daemon_rss_start=$(rss_kb "$daemon_pid")
companion_rss_start=$(rss_kb "$companion_pid")
ticks_start=$(cpu_ticks "$companion_pid")
"$tmp/burst_send" "$rate" "$seconds" "${folders[@]}" >"$tmp/sent" &
sender_pid=$!
most_queued=0
daemon_rss_most=$daemon_rss_start
samples="$tmp/samples.tsv"
while kill -0 "$sender_pid" 2>/dev/null; do
  queued=$(stat_of OutgoingMessages)
  rss=$(rss_kb "$daemon_pid")
  printf '%s\t%s\t%s\n' "$EPOCHREALTIME" "$queued" "$rss" >>"$samples"
  ((queued > most_queued)) && most_queued=$queued
  ((rss > daemon_rss_most)) && daemon_rss_most=$rss
  sleep 0.2
done
wait "$sender_pid" || { echo "burst.sh: the sender failed" >&2; exit 1; }
ticks_end=$(cpu_ticks "$companion_pid")
companion_rss_end=$(rss_kb "$companion_pid")
queued_at_end=$(stat_of OutgoingMessages)
peak_bytes=$(stat_of PeakOutgoingBytes)
read -r sent took <"$tmp/sent"

# quorlvox ends by itself once the last event is taken in and the queue is empty.
end_deadline=$((SECONDS + 300))
while kill -0 "$companion_pid" 2>/dev/null && ((SECONDS < end_deadline)); do sleep 0.1; done
drained=yes
if kill -0 "$companion_pid" 2>/dev/null; then drained=no; fi
kill "$companion_pid" 2>/dev/null || true
wait "$companion_pid" 2>/dev/null || true
companion_pid=""
load_end="$(machine_load)"

log="$tmp/data/QuorlVox/voice-log.jsonl"
if [[ "$mode" == playback ]]; then
  wavs=$(grep -c '^end .*: spoken$' "$tmp/quorlvox.out" || true)
else
  wavs=$(find "$tmp/wav" -name '*.wav' | wc -l)
fi
entries=$(wc -l <"$log")
spoken=$(jq -s 'map(select(.spoken == true)) | length' "$log")
runs=$(jq -s 'map(select(.kind == "dropped")) | length' "$log")
not_spoken=$(jq -s 'map(select(.spoken == false and .kind != "dropped")) | length' "$log")
# The spoken entries are those of the WAV files (or the verbose lines), the newest first: all of them are kept
# while there are fewer than the log's bound.
kept="all $wavs"
((spoken < wavs)) && kept="$spoken of $wavs"
cpu=$(awk -v a="$ticks_start" -v b="$ticks_end" -v hz="$(getconf CLK_TCK)" -v t="$took" \
  'BEGIN { printf "%.0f", (b - a) / hz / t * 100 }')

echo "quorlvox burst benchmark: $(date -u +%Y-%m-%d), mode $mode, $rate events/s for $seconds s"
echo "quorlvox: $quorlvox"
echo "load at start: $load_start; at end: $load_end"
echo
echo "| | |"
echo "|---|---:|"
echo "| events sent (seconds taken) | $sent ($took) |"
echo "| dbus-daemon's queue to quorlvox, most seen / at the burst's end (messages) | $most_queued / $queued_at_end |"
echo "| its peak outgoing bytes to quorlvox | $peak_bytes |"
echo "| dbus-daemon RSS, start / most (KiB) | $daemon_rss_start / $daemon_rss_most |"
echo "| quorlvox CPU during the burst | $cpu % of a core |"
echo "| quorlvox RSS, start / end of the burst (KiB) | $companion_rss_start / $companion_rss_end |"
echo "| all taken in and the queue emptied afterwards | $drained |"
echo "| utterances spoken | $wavs |"
echo "| voice log: entries / spoken / dropped-run entries / other not spoken | $entries / $spoken / $runs / $not_spoken |"
echo "| the spoken ones still in the log | $kept |"
