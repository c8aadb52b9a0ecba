#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The default English voice stays easy to follow: six of the sentence table's sentences
# (every sixth of bench/sentence_events.jsonl), said by quorlvox in its default voice with
# every event turned on into WAV files, transcribed by
# pocketsphinx with its generic US English model, must keep their word error rate under a
# bound and most of their outcome words, and, given the choice of outcome words in their
# place, every outcome. Measured on these six: 38% for flite's kal16 (46% over all 35 in
# bench/intelligibility.sh, where the words a voice is given are the reference), 100% for
# espeak-ng (99% over all 35). Six sentences are a small sample: a small change of the
# moods' pitch once moved them from 28% to 42%. The bound leaves room for that and for a
# change of wording, not for a voice as hard to understand as espeak-ng or kal's 8 kHz.
# usage: intelligibility.sh PATH-TO-quorlvox [QUORLVOX-OPTION...]
set -euo pipefail

companion=$(realpath "${1:?usage: intelligibility.sh PATH-TO-quorlvox [QUORLVOX-OPTION...]}")
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=../../bench/recognize.sh
source "$here/../../bench/recognize.sh"
maxErrorPercent=50
privateSession
mkdir -p "$XDG_DATA_HOME" "$XDG_DATA_DIRS" "$XDG_CONFIG_HOME/quorlvox"
printf '[claude]\nevents = %s\n[command]\ninterrupted = yes\n' \
  "Stop, StopFailure, Notification, PermissionRequest, PostToolUseFailure, SubagentStop, \
SessionStart, SessionEnd, UserPromptSubmit, PreToolUse, PostToolUse, PreCompact" \
  >"$XDG_CONFIG_HOME/quorlvox/quorlvox.conf"
startBus "$tmp/bus"

"$companion" --wav "$tmp/wav" "$@" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
started+=("$pid")
waitUntil 10 nameOwned
mapfile -t events < <(awk 'NR % 6 == 1' "$here/../../bench/sentence_events.jsonl")
for json in "${events[@]}"; do
  dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event "string:$json"
done
log=$XDG_DATA_HOME/QuorlVox/voice-log.jsonl
spokenAll() { [[ -f $log && $(jq -s 'map(select(.spoken)) | length' "$log") -eq ${#events[@]} ]]; }
check "says each of the ${#events[@]} sentences" waitUntil 30 spokenAll
waitUntil 10 test "$(find "$tmp/wav" -name '*.wav' | wc -l)" -eq "${#events[@]}" || true

# The voice log's texts are the reference, in the order of the numbered files.
paste <(find "$tmp/wav" -name '*.wav' -printf '%f\n' | sort | sed 's/\.wav$//') \
  <(jq -r .text "$log") >"$tmp/reference"
recognize "$tmp/wav" "$tmp/heard"
read -r errors words outcomes kept <<<"$(scoreWords "$tmp/reference" "$tmp/heard")"
echo "word errors: $errors of $words; outcome words heard: $kept of $outcomes"
paste <(cut -f 2 "$tmp/reference") <(cut -f 2 "$tmp/heard") | sed 's/\t/  ->  /'
check "word error rate under $maxErrorPercent%" test $((100 * errors)) -lt $((maxErrorPercent * words))
check "most outcome words heard" test $((2 * kept)) -gt "$outcomes"
# Given the choice of every outcome word in its place, as a listener who knows what
# quorlvox says, each outcome is heard.
outcomeChoices "$tmp/reference" "$tmp"
: >"$tmp/no-words"
recognize "$tmp/wav" "$tmp/chosen" "$tmp/outcomes.jsgf" "$tmp/no-words"
read -r chosen choices <<<"$(scoreOutcomes "$tmp/outcomes.expected" "$tmp/chosen")"
echo "outcomes heard, given the choice: $chosen of $choices"
check "every outcome heard, given the choice" test "$chosen" -eq "$choices" -a "$choices" -ge 3
summary
