#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How well each engine and voice is understood: the sentence table's sentences
# (bench/sentence_events.jsonl through the table, with their moods) spoken by each engine
# in the process into WAV files, transcribed by pocketsphinx with its generic US English
# model (the same recognizer for all), and scored: word error rate, how many outcome
# words (succeeded, failed, done, asks, ...) were heard, and the time from the event's
# text to the first sample (median over RUNS runs of each sentence); and, given the choice
# of every outcome word in its place (a grammar of the sentences), how many outcomes were
# heard, which the generic model's word guesses at a sentence's end do not tell. Then the names of
# bench/names.tsv, read as written and said as developers say them, each heard by
# pocketsphinx given the choice of the two; and the default voice's neutral rate, from 150
# to 240 words a minute, against its word error rate. Builds build-bench (Release) with its
# intelligibility target; prints Markdown tables.
#   bench/intelligibility.sh [RUNS]     (default 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=recognize.sh
source "$root/bench/recognize.sh"
runs=${1:-5}
build=$root/build-bench
# shellcheck source=find_quorl.sh
source "$root/bench/find_quorl.sh"
build_bench intelligibility

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# speak OUT ENGINE VOICE RUNS RATE [written]: the sentences into OUT's WAV files, OUT/table
# the program's lines, OUT/reference each file's words as the engine read them (a name
# respelled is scored as it was said).
speak() {
  local out=$1
  mkdir -p "$out/later-runs"
  "$build/intelligibility" "${events:-$root/bench/sentence_events.jsonl}" "$out" "${@:2}" \
    >"$out/table"
  rm -rf "$out/later-runs" "$out"/*-warm-up.wav
  cut -f 1,4 "$out/table" | sed 's/\.wav\t/\t/' | sort >"$out/reference"
}
# outcomesHeard DIR: "KEPT SENTENCES" of DIR's sentences with an outcome word, heard by
# pocketsphinx given the choice of the outcome words.
outcomesHeard() {
  outcomeChoices "$1/reference" "$1"
  : >"$1/no-words"
  recognize "$1" "$1/chosen" "$1/outcomes.jsgf" "$1/no-words"
  scoreOutcomes "$1/outcomes.expected" "$1/chosen"
}
# seconds DIR: the length of all its WAV files.
seconds() { for f in "$1"/*.wav; do soxi -D "$f"; done | awk '{ s += $1 } END { printf "%.1f", s }'; }

speakers=("espeak-ng en" "espeak-ng en-us" "flite slt" "flite kal16" "flite kal" "flite awb"
  "flite rms")
echo "| engine | voice | word error rate | outcome word kept | outcome heard, given the choice | speech (s) | first sample, median ms | slowest sentence ms |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for speaker in "${speakers[@]}"; do
  read -r engine voice <<<"$speaker"
  out=$tmp/$engine-$voice
  speak "$out" "$engine" "$voice" "$runs"
  recognize "$out" "$out/heard"
  read -r errors words outcomes kept <<<"$(scoreWords "$out/reference" "$out/heard")"
  cut -f 2 "$out/table" | sort -n >"$out/times"
  median=$(awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }' "$out/times")
  slowest=$(tail -n 1 "$out/times")
  read -r chosen choices <<<"$(outcomesHeard "$out")"
  awk -v e="$errors" -v w="$words" -v o="$outcomes" -v k="$kept" -v m="$median" -v s="$slowest" \
    -v engine="$engine" -v voice="$voice" -v t="$(seconds "$out")" -v c="$chosen of $choices" \
    'BEGIN { printf "| %s | %s | %.1f%% | %d of %d | %s | %s | %.2f | %.2f |\n", engine, voice, 100 * e / w, k, o, c, t, m, s }'
  if [[ -n ${QUORL_BENCH_KEEP:-} ]]; then
    mkdir -p "$QUORL_BENCH_KEEP" && cp -r "$out" "$QUORL_BENCH_KEEP/"
  fi
done

# Names: each sentence heard by pocketsphinx given the choice of the name said as a
# listener says it and as a voice reads it written.
nameChoices "$root/bench/names.tsv" "$tmp"
echo
echo "| engine | voice | names heard as said, read as written | names heard as said, as quorlvox says them |"
echo "|---|---|---:|---:|"
for speaker in "${speakers[@]}"; do
  read -r engine voice <<<"$speaker"
  row="| $engine | $voice |"
  for how in written said; do
    out=$tmp/names-$engine-$voice-$how
    events=$tmp/names.jsonl speak "$out" "$engine" "$voice" 1 0 "$how"
    recognize "$out" "$out/heard" "$tmp/names.jsgf" "$tmp/names.dict"
    read -r right _ count <<<"$(scoreNames "$tmp/names.expected" "$out/heard")"
    row+=" $right of $count |"
  done
  echo "$row"
done

# The neutral rate of the default voice.
echo
echo "| flite kal16, words a minute | word error rate | outcome word kept | outcome heard, given the choice | speech (s) |"
echo "|---:|---:|---:|---:|---:|"
for rate in 150 160 175 190 205 220 240; do
  out=$tmp/rate-$rate
  speak "$out" flite kal16 1 "$rate"
  recognize "$out" "$out/heard"
  read -r errors words outcomes kept <<<"$(scoreWords "$out/reference" "$out/heard")"
  read -r chosen choices <<<"$(outcomesHeard "$out")"
  awk -v e="$errors" -v w="$words" -v o="$outcomes" -v k="$kept" -v r="$rate" \
    -v t="$(seconds "$out")" -v c="$chosen of $choices" \
    'BEGIN { printf "| %d | %.1f%% | %d of %d | %s | %s |\n", r, 100 * e / w, k, o, c, t }'
done
