#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One loudness for every voice: the same sentences said by quorlvox with each of flite's
# voices and with espeak-ng, into WAV files, have one speech level (RMS over voiced
# speech, as sox measures it without pauses of 20 ms or more below -45 dB): every voice
# within 3 dB of the others and of -23 dBFS, no sample at full scale, and `volume` still
# relative to that level (50 is 6 dB softer).
# usage: loudness.sh PATH-TO-quorlvox
set -euo pipefail

companion=$(realpath "${1:?usage: loudness.sh PATH-TO-quorlvox}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=tables.sh
source "$here/tables.sh"
companionSession
startBus "$tmp/bus"
events=(
  '{"kind":"command","status":0,"seconds":42,"command":"make test"}'
  '{"kind":"command","status":1,"seconds":130,"command":"cargo build"}'
  '{"kind":"claude","hook":{"hook_event_name":"PermissionRequest","tool_name":"Bash"}}'
  '{"kind":"claude","hook":{"hook_event_name":"Stop"}}'
)

# speak NAME SETTINGS-LINES [QUORLVOX-OPTION...]: the events said into $tmp/NAME.wav.
speak() {
  local name=$1 event
  start "$@"
  for event in "${events[@]}"; do
    dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event "string:$event"
    settle
  done
  said() { [[ $(find "$tmp/$name.wav" -name '*.wav' | wc -l) -eq ${#events[@]} ]]; }
  waitUntil 30 said || true
  busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control Quit \
    >/dev/null 2>&1 || true
  waitUntil 10 exited "$pid" || kill "$pid"
  wait "$pid" 2>/dev/null || true
  waitUntil 10 nameFree || true
}
# level NAME: the voiced speech's RMS level of NAME's files together, in dBFS.
level() {
  sox "$tmp/$1.wav"/*.wav -t wav - | sox -t wav - -n silence 1 0.02 -45d -1 0.02 -45d stats 2>&1 |
    awk '/^RMS lev dB/ { print $4 }'
}
fullScale() { # fullScale NAME: how many samples reached full scale
  sox "$tmp/$1.wav"/*.wav -t raw -e signed -b 16 - | od -An -v -t d2 -w2 |
    awk '$1 >= 32767 || $1 <= -32768 { n++ } END { print n + 0 }'
}

voices=(kal16 slt awb rms kal)
for voice in "${voices[@]}"; do speak "$voice" "" --voice "$voice"; done
speak espeak "" --engine espeak-ng
speak soft $'[voice]\nvolume = 50'
levels=()
for name in "${voices[@]}" espeak; do
  levels+=("$(level "$name")")
  echo "$name: $(level "$name") dBFS, $(fullScale "$name") samples at full scale"
done
echo "kal16 at volume 50: $(level soft) dBFS"
within() { # within LOW HIGH VALUE...
  local low=$1 high=$2
  shift 2
  awk -v low="$low" -v high="$high" 'BEGIN { for (i = 1; i < ARGC; i++) if (ARGV[i] < low || ARGV[i] > high) exit 1 }' "$@"
}
spread() {
  printf '%s\n' "${levels[@]}" | sort -n | awk 'NR == 1 { low = $1 } { high = $1 } END { exit !(high - low <= 3) }'
}
check "every voice within 3 dB of the others" spread
check "every voice within 1.5 dB of -23 dBFS" within -24.5 -21.5 "${levels[@]}"
noneAtFullScale() {
  local name
  for name in "${voices[@]}" espeak; do [[ $(fullScale "$name") -eq 0 ]] || return 1; done
}
check "no sample at full scale" noneAtFullScale
check "volume 50 is about 6 dB softer" within -7 -5 "$(awk -v s="$(level soft)" -v n="${levels[0]}" 'BEGIN { print s - n }')"
summary
