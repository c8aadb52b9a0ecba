#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quorlvox heard for real: the installed tree (a DESTDIR install of the build), a private
# session bus and runtime folder, and a sound server of the test's own (PulseAudio, then
# PipeWire with WirePlumber and its pulse server) playing into a null sink whose monitor
# parec records. What is heard is measured by sound_meter; the voice log must agree.
# usage: sound.sh BUILD_DIR SOUND_METER
set -euo pipefail

build=$(cd "${1:?usage: sound.sh BUILD_DIR SOUND_METER}" && pwd)
meter=$(realpath "${2:?usage: sound.sh BUILD_DIR SOUND_METER}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=pipewire.sh
source "$(dirname "${BASH_SOURCE[0]}")/pipewire.sh"
companionPid="" # the quorlvox that quorl launches, not a child of this script
servers=()      # the sound server's processes now running

cleanup() {
  [[ -z $companionPid ]] || kill "$companionPid" 2>/dev/null || true
  stopStarted
  removeTmp
}

for program in pulseaudio pipewire wireplumber pipewire-pulse parec pactl speech-dispatcher; do
  command -v "$program" >/dev/null || {
    echo "FAIL $program is missing: scripts/install-deps installs it"
    exit 1
  }
done

root=$tmp/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
privateSession "$root/usr/share"
export PATH=$root/usr/bin:/usr/bin:/bin
unset QUORLVOX_WAV_DIR PULSE_SERVER PIPEWIRE_REMOTE
# PipeWire and WirePlumber keep their state here, not in the user's own folders.
export XDG_STATE_HOME=$tmp/state
startBus "$tmp/bus"
log=$XDG_DATA_HOME/QuorlVox/voice-log.jsonl
entries() { [[ -f $log ]] && (($(wc -l <"$log") >= $1)); }
lastEntry() { tail -n 1 "$log" | jq -r "$1"; }

# --- The sound servers ----------------------------------------------------------------------------
serverAnswers() { pactl info >/dev/null 2>&1 && pactl list short sinks 2>/dev/null | grep -q null; }
startPulseAudio() {
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --log-target=stderr \
    -L "module-null-sink sink_name=null" -L "module-native-protocol-unix auth-anonymous=1" \
    2>>"$tmp/pulseaudio.stderr" &
  started+=("$!")
  servers=("$!")
  waitUntil 60 serverAnswers
}
startPipeWire() {
  local ok=0
  startPipeWire3 "$tmp/pipewire.stderr" || ok=1
  started+=("${pipewirePids[@]}")
  servers=("${pipewirePids[@]}")
  if ((ok == 0)) &&
    pactl load-module module-null-sink sink_name=null >/dev/null &&
    waitUntil 120 serverAnswers; then
    pactl set-default-sink null 2>/dev/null || true
    return 0
  fi
  echo "PipeWire did not start; its last words:"
  tail -n 20 "$tmp/pipewire.stderr"
  return 1
}
stopServer() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  servers=()
}

# --- Recording the null sink's monitor -------------------------------------------------------------
# record NAME: parec into $tmp/NAME.raw (22050 Hz mono, as espeak-ng speaks), its pid in
# $recorder; returns once samples arrive.
record() {
  recording=$tmp/$1.raw
  parec -d null.monitor --latency-msec=20 --format=s16le --rate=22050 --channels=1 --raw \
    >"$recording" 2>>"$tmp/parec.stderr" &
  recorder=$!
  started+=("$recorder")
  # No samples means no server: the checks that follow say what went unheard.
  waitUntil 60 test -s "$recording" || echo "no samples at the null sink's monitor for $1"
}
stopRecording() {
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
}
measure() { "$meter" --raw 22050 "$1"; }
# heardOnce ENTRIES LABEL: once the voice log holds ENTRIES entries (30 s at most), stops
# the recording; what it heard in $heard, printed after LABEL.
heardOnce() {
  waitUntil 30 entries "$1" || true
  stopRecording
  heard=$(measure "$recording")
  echo "$2: $heard; logged $(lastEntry '[.spoken, .reason // empty] | tostring' 2>/dev/null)"
}
# The voiced length of a measurement; 0 when nothing was voiced.
voicedLength() { awk '$2 == "none" {print 0; exit} {print $4}' <<<"$1"; }
audible() { # audible MEASUREMENT: speech, well above silence
  awk '$2 != "none" && $4 >= 0.5 && $6 >= 0.03 {ok = 1} END {exit !ok}' <<<"$1"
}
within30() { # within30 LENGTH REFERENCE
  awk -v a="$1" -v b="$2" 'BEGIN {exit !(b > 0 && a >= 0.7 * b && a <= 1.3 * b)}'
}

sentence="the quick brown fox jumps over the lazy dog, and then it sits down in the sun"
long="$sentence. $sentence. $sentence. $sentence. $sentence."
# The same text again within seconds is said once: later cases say others.
again=${sentence/fox/cat}
later=${sentence/fox/hare}

# --- The reference: the same sentence in WAV mode ---------------------------------------------------
quorlvox --wav "$tmp/wav" 2>"$tmp/wav.stderr" &
started+=("$!")
waitUntil 10 nameOwned || true
quorl say "$sentence"
waitUntil 30 test -s "$tmp/wav/0001-say.wav" || true
reference=$("$meter" "$tmp/wav/0001-say.wav" 2>/dev/null || echo "voiced none")
quorlvox --quit >/dev/null 2>&1 || true
waitUntil 10 nameFree || true
rm -f "$log"
echo "WAV mode: $reference"
# The voice starts at once: no pause of the engine's own before the first word.
startsAtOnce() { awk '$2 != "none" && $2 < 0.1 {ok = 1} END {exit !ok}' <<<"$reference"; }
check "the sentence is voiced within 0.1 s of its start" startsAtOnce

# --- PulseAudio ---------------------------------------------------------------------------------------
startPulseAudio || true
record launched
quorl say "$sentence"
companionPid=$(launchedPid)
heardOnce 1 "PulseAudio, quorl say"
launchedAndHeard() {
  [[ -n $companionPid ]] && [[ $(readlink "/proc/$companionPid/exe") == "$root/usr/bin/quorlvox" ]] &&
    audible "$heard" && [[ $(lastEntry .spoken) == true ]]
}
check "PulseAudio: a quorl say that launches quorlvox is heard, and logged spoken" launchedAndHeard
check "PulseAudio: it sounds as long as in WAV mode (within 30%)" \
  within30 "$(voicedLength "$heard")" "$(voicedLength "$reference")"

record events
mkdir -p "$tmp/projects/demo-app"
(cd "$tmp/projects/demo-app" && quorl command --status 2 --seconds 42 -- make test)
waitUntil 30 entries 2 || true
(cd "$tmp/projects/demo-app" && echo '{"hook_event_name":"Stop","session_id":"sound"}' | quorl hook)
heardOnce 3 "PulseAudio, a command and a Claude Stop"
bothHeard() {
  audible "$heard" && [[ $(jq -r '"\(.kind) \(.spoken)"' "$log" | tail -n 2) == $'command true\nclaude true' ]]
}
check "PulseAudio: a command event and a Claude Code Stop are heard" bothHeard

# --skip during a long sentence: what is heard stops within 100 ms of the call, give or
# take the recording's own latency (parec's 20 ms, its writes to the file, which a busy
# machine delays): half a second of slack, where a drain would go on for 15 seconds.
record skipped
quorl say "$long"
voicedFor() { # voicedFor SECONDS: the recording has been voiced that long
  awk -v want="$1" '$2 != "none" && $4 >= want {ok = 1} END {exit !ok}' <<<"$(measure "$recording")"
}
waitUntil 30 voicedFor 1 || true
quorlvox --skip >/dev/null
skippedAt=$(($(stat -c %s "$recording") / 2))
waitUntil 30 entries 4 || true
# A full second more of the recording, to hear whether anything goes on.
grown() { (($(stat -c %s "$recording") / 2 >= skippedAt + 22050)); }
waitUntil 30 grown || true
stopRecording
heard=$(measure "$recording")
cutAfter=$(awk -v at="$skippedAt" '$2 != "none" {printf "%.3f", $3 - at / 22050}' <<<"$heard")
echo "PulseAudio, --skip: $heard; the sound ended ${cutAfter:-?} s after the skip reached the recording"
cutShort() { [[ -n $cutAfter ]] && awk -v cut="$cutAfter" 'BEGIN {exit !(cut <= 0.5)}'; }
check "PulseAudio: --skip cuts a long sentence short (flushed, not drained)" cutShort

# The server goes: the next sentence is logged not spoken. It comes back: the one after
# is heard, by the same quorlvox.
stopServer
quorl say "nobody hears this"
waitUntil 30 entries 5 || true
check "PulseAudio stopped: the next sentence is logged not spoken" \
  test "$(lastEntry '"\(.text) \(.spoken)"')" = "nobody hears this false"
startPulseAudio || true
record back
quorl say "$again"
heardOnce 6 "PulseAudio back"
backAndHeard() { audible "$heard" && [[ $(lastEntry .spoken) == true ]] && [[ $(ownerPid) == "$companionPid" ]]; }
check "PulseAudio started again: the next sentence is heard, from the same quorlvox" backAndHeard

# quorlvox started before any sound server: heard once one runs.
quorlvox --quit >/dev/null
waitUntil 10 nameFree || true
stopServer
quorl say "before any server"
companionPid=$(launchedPid)
waitUntil 30 entries 7 || true
startPulseAudio || true
record late
quorl say "$later"
heardOnce 8 "PulseAudio after quorlvox"
lateHeard() {
  [[ $(jq -r '.spoken' "$log" | tail -n 2) == $'false\ntrue' ]] && audible "$heard" &&
    [[ $(ownerPid) == "$companionPid" ]]
}
check "quorlvox started before any server: once one runs, the next sentence is heard" lateHeard

# A stream the server never asks samples of after a cork (PipeWire under load): here, the
# corked stream moved to a suspended sink. The sentence is played again on a fresh stream,
# which goes to the default sink (this PulseAudio restores no stream's sink), and heard.
corked() {
  pactl list sink-inputs 2>/dev/null | awk '/^Sink Input/ {c = ""} /Corked: yes/ {c = 1}
    /application.name = "quorlvox"/ && c {found = 1} END {exit !found}'
}
quorlvoxInput() {
  pactl list sink-inputs 2>/dev/null |
    awk '/^Sink Input #/ {id = substr($3, 2)} /application.name = "quorlvox"/ {print id; exit}'
}
pactl load-module module-null-sink sink_name=stuck >/dev/null || true
waitUntil 60 corked || true
pactl move-sink-input "$(quorlvoxInput)" stuck 2>/dev/null || true
pactl suspend-sink stuck 1 || true
record stuck
quorl say "${sentence/fox/lynx}"
waitUntil 60 entries 9 || true
heardOnce 9 "PulseAudio, a stream that is never played"
check "PulseAudio: a sentence on a stream that is never played is played again, and heard" \
  eval 'audible "$heard" && [[ $(lastEntry .spoken) == true ]]'

# The speech-dispatcher engine, through a real speech-dispatcher on the same server.
quorlvox --quit >/dev/null
waitUntil 10 nameFree || true
mkdir -p "$tmp/speechd-logs"
speech-dispatcher -s -t 0 -P "$tmp/speechd.pid" -L "$tmp/speechd-logs" \
  >"$tmp/speechd.stdout" 2>"$tmp/speechd.stderr" &
started+=("$!")
speechdUp() { test -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock"; }
waitUntil 30 speechdUp || true
# engineHeard DESCRIPTION ENGINE TEXT ENTRIES: a quorlvox with --engine ENGINE says TEXT,
# which must be heard and be the voice log's ENTRIES-th entry, logged spoken.
engineHeard() {
  local description=$1 engine=$2 text=$3 count=$4
  quorlvox --engine "$engine" 2>"$tmp/$engine-quorlvox.stderr" &
  started+=("$!")
  waitUntil 10 nameOwned || true
  record "$engine"
  quorl say "$text"
  heardOnce "$count" "$description"
  check "$description: heard, and logged spoken" \
    eval 'audible "$heard" && [[ $(lastEntry .spoken) == true ]]'
  quorlvox --quit >/dev/null || true
  waitUntil 10 nameFree || true
}
engineHeard "the speech-dispatcher engine" speech-dispatcher "$sentence" 10
stopServer

# --- PipeWire, with WirePlumber and its pulse server -----------------------------------------------
rm -f "$log"
startPipeWire || true
record pipewire
quorl say "$sentence"
companionPid=$(launchedPid)
heardOnce 1 "PipeWire, quorl say"
check "PipeWire: a quorl say that launches quorlvox is heard, and logged spoken" \
  eval 'audible "$heard" && [[ $(lastEntry .spoken) == true ]]'
check "PipeWire: it sounds as long as in WAV mode (within 30%)" \
  within30 "$(voicedLength "$heard")" "$(voicedLength "$reference")"
# A PipeWire restart, as when a session starts again.
stopServer
quorl say "nobody hears this"
waitUntil 30 entries 2 || true
check "PipeWire stopped: the next sentence is logged not spoken" \
  test "$(lastEntry '"\(.text) \(.spoken)"')" = "nobody hears this false"
startPipeWire || true
record pipewire-back
quorl say "$again"
heardOnce 3 "PipeWire back"
check "PipeWire started again: the next sentence is heard, from the same quorlvox" backAndHeard
# A few seconds after its last sentence quorlvox corks its stream, named after it in the
# mixer; the next sentence uncorks it and is heard.
check "PipeWire: after a silence the quorlvox stream is corked" waitUntil 60 corked
record pipewire-corked
quorl say "$later"
heardOnce 4 "PipeWire after a silence"
check "PipeWire: the sentence after a silence is heard" \
  eval 'audible "$heard" && [[ $(lastEntry .spoken) == true ]]'
quorlvox --quit >/dev/null || true
waitUntil 10 nameFree || true
companionPid=""
# espeak-ng, which English speaks with only when chosen, through the same output.
engineHeard "PipeWire, the espeak-ng engine" espeak-ng "${sentence/fox/owl}" 5
stopServer

summary
