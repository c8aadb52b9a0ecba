#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Names said as developers say them, heard through quorlvox's default voice in WAV mode:
# the WAV of a sentence with a name is the WAV of the sentence with the name respelled
# (quorlvox's own table, the settings' [pronounce], an identifier's words); pocketsphinx,
# choosing between the name said as a listener says it and as it is written (a small
# grammar of the two for each sentence of bench/names.tsv), hears it said; the voice log
# keeps every sentence as it was written.
# usage: pronunciation.sh PATH-TO-quorlvox
set -euo pipefail

companion=$(realpath "${1:?usage: pronunciation.sh PATH-TO-quorlvox}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=../../bench/recognize.sh
source "$here/../../bench/recognize.sh"
companionSession
printf '[pronounce]\nwebshop = web shop\nData_Pipeline = pipeline\n' >"$settings"
startBus "$tmp/bus"
"$companion" --wav "$tmp/wav" >"$tmp/stdout" 2>"$tmp/stderr" &
started+=("$!")
waitUntil 10 nameOwned

log=$XDG_DATA_HOME/QuorlVox/voice-log.jsonl
said=0
# say TEXT...: each as a say event, in order, each said before the next is sent.
say() {
  local text
  for text in "$@"; do
    dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event \
      "string:$(jq -cn --arg t "$text" '{kind: "say", text: $t}')"
    said=$((said + 1))
    settle
  done
}
spoken() { [[ -f $log && $(jq -s 'map(select(.spoken)) | length' "$log") -eq $said ]]; }
wavs() { find "$tmp/wav" -name '*.wav' | sort; }

# Pairs: a sentence as written, and as its words are respelled.
pairs=(
  "api server is up" "A P I server is up"
  "etl jobs: pytest failed" "E T L jobs: pie test failed"
  "GitHub and git push" "ghit hub and ghit push"
  "Gemini asks to use write_file" "Gemini asks to use write file"
  "webshop: Claude is done" "web shop: Claude is done"
  "data-pipeline: make failed" "pipeline: make failed"
)
say "${pairs[@]}"
check "says each of the ${#pairs[@]} sentences" waitUntil 30 spoken
mapfile -t files < <(wavs)
for ((i = 0; i < ${#pairs[@]}; i += 2)); do
  check "\"${pairs[i]}\" sounds as \"${pairs[i + 1]}\"" cmp -s "${files[i]}" "${files[i + 1]}"
done
check "the voice log keeps the sentences as written" \
  test "$(jq -r .text "$log")" = "$(printf '%s\n' "${pairs[@]}")"

# The names heard by pocketsphinx, given the choice.
nameChoices "$here/../../bench/names.tsv" "$tmp"
mapfile -t sentences < <(jq -r .text "$tmp/names.jsonl")
say "${sentences[@]}"
waitUntil 30 spoken || true
mkdir -p "$tmp/names"
mapfile -t files < <(wavs)
cp "${files[@]:${#pairs[@]}}" "$tmp/names/"
recognize "$tmp/names" "$tmp/heard" "$tmp/names.jsgf" "$tmp/names.dict"
read -r right wrong count <<<"$(scoreNames "$tmp/names.expected" "$tmp/heard")"
echo "names heard as a listener says them: $right of $count (as written: $wrong)"
paste <(cut -f 1 "$tmp/names.expected") <(cut -f 2 "$tmp/heard") | awk -F'\t' '$1 != $2 { print "  expected: " $1 "\n  heard:    " $2 }'
check "every name heard as a listener says it" test "$right" -eq "${#sentences[@]}"
summary
