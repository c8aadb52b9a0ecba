#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The demo (scripts/demo) as a newcomer runs it, from a session of the test's own: with a
# PulseAudio answering in that session, it says so and plays its four sentences there
# (parec records them at the null sink's monitor); with none, it says so and writes them
# into four WAV files instead. Either way it runs on a private bus: nothing of it reaches
# the session's own bus or home folder.
# usage: demo.sh BUILD_DIR SOUND_METER
set -euo pipefail

build=$(cd "${1:?usage: demo.sh BUILD_DIR SOUND_METER}" && pwd)
meter=$(realpath "${2:?usage: demo.sh BUILD_DIR SOUND_METER}")
demo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/demo
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The newcomer's session: its bus, home and runtime folder, where the sound server listens.
privateSession
unset QUORLVOX_WAV_DIR PULSE_SERVER PULSE_COOKIE
startBus "$tmp/bus"

serverAnswers() { pactl info >/dev/null 2>&1 && pactl list short sinks 2>/dev/null | grep -q null; }
pulseaudio --daemonize=no -n --exit-idle-time=-1 --log-target=stderr \
  -L "module-null-sink sink_name=null" -L "module-native-protocol-unix" \
  2>>"$tmp/pulseaudio.stderr" &
server=$!
started+=("$server")
waitUntil 60 serverAnswers || echo "PulseAudio did not start: $(tail -n 5 "$tmp/pulseaudio.stderr")"
parec -d null.monitor --latency-msec=20 --format=s16le --rate=22050 --channels=1 --raw \
  >"$tmp/heard.raw" 2>>"$tmp/parec.stderr" &
recorder=$!
started+=("$recorder")
waitUntil 60 test -s "$tmp/heard.raw" || true

# untouched: the session's bus has no quorlvox on it, and its home no voice log.
untouched() {
  ! busctl --user status ai.quenlow.quorlvox >/dev/null 2>&1 && [[ ! -e $HOME/.local/share/QuorlVox ]]
}

"$demo" "$build" >"$tmp/played.out" 2>&1 || echo "the demo failed: $(tail -n 5 "$tmp/played.out")"
kill "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
playsThrough() {
  grep -q '^quorlvox --check, your sound server: OK    audio output: PulseAudio .*default sink .*(null)' \
    "$tmp/played.out" && grep -qx 'So quorlvox plays the sentences through it.' "$tmp/played.out" &&
    grep -q 'played them through your sound server' "$tmp/played.out"
}
check "with a sound server: the demo says so and plays through it" playsThrough
heard() { "$meter" --raw 22050 "$tmp/heard.raw" | awk '$2 != "none" && $4 >= 3 {ok = 1} END {exit !ok}'; }
check "the null sink heard the sentences (over 3 s voiced)" heard
noWav() { ! grep -q '\.wav' "$tmp/played.out"; }
check "and writes no WAV file" noWav
check "the session's own bus and home are left alone" untouched

kill "$server"
wait "$server" 2>/dev/null || true
"$demo" "$build" >"$tmp/written.out" 2>&1 || echo "the demo failed: $(tail -n 5 "$tmp/written.out")"
fallsBack() {
  grep -q '^quorlvox --check, your sound server: FAIL  audio output: no sound server answers' \
    "$tmp/written.out" &&
    grep -qx 'So quorlvox writes each sentence into a WAV file instead; the files are listed below.' \
      "$tmp/written.out" &&
    [[ $(grep -Ec '^  000[1-4]-(say|command|claude)\.wav +[0-9]+\.[0-9]{2} s$' "$tmp/written.out") == 4 ]]
}
check "without one: the demo says so and lists four WAV files with their lengths" fallsBack
check "the session's own bus and home are left alone again" untouched

summary
