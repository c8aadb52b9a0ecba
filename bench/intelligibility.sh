#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How well each engine and voice is understood: the sentence table's sentences
# (bench/sentence_events.jsonl through the table, with their moods) spoken by each engine
# in the process into WAV files, transcribed by pocketsphinx with its generic US English
# model (the same recognizer for all), and scored: word error rate, how many outcome
# words (succeeded, failed, done, asks, ...) were heard, and the time from the event's
# text to the first sample (median over RUNS runs of each sentence). Builds build-bench
# (Release) with its intelligibility target; prints a Markdown table.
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

echo "| engine | voice | word error rate | outcome word kept | first sample, median ms | slowest sentence ms |"
echo "|---|---|---:|---:|---:|---:|"
for speaker in "espeak-ng en" "espeak-ng en-us" "flite slt" "flite kal16" "flite kal" \
  "flite awb" "flite rms"; do
  read -r engine voice <<<"$speaker"
  out=$tmp/$engine-$voice
  mkdir -p "$out/later-runs"
  "$build/intelligibility" "$root/bench/sentence_events.jsonl" "$out" "$engine" "$voice" "$runs" \
    >"$out/table"
  rm -rf "$out/later-runs" "$out"/*-warm-up.wav
  cut -f 1,3 "$out/table" | sed 's/\.wav\t/\t/' | sort >"$out/reference"
  recognize "$out" "$out/heard"
  read -r errors words outcomes kept <<<"$(scoreWords "$out/reference" "$out/heard")"
  cut -f 2 "$out/table" | sort -n >"$out/times"
  median=$(awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }' "$out/times")
  slowest=$(tail -n 1 "$out/times")
  awk -v e="$errors" -v w="$words" -v o="$outcomes" -v k="$kept" -v m="$median" -v s="$slowest" \
    -v engine="$engine" -v voice="$voice" \
    'BEGIN { printf "| %s | %s | %.1f%% | %d of %d | %.2f | %.2f |\n", engine, voice, 100 * e / w, k, o, m, s }'
  if [[ -n ${QUORL_BENCH_KEEP:-} ]]; then
    mkdir -p "$QUORL_BENCH_KEEP" && cp -r "$out" "$QUORL_BENCH_KEEP/"
  fi
done
