#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How loud each engine and voice speaks at the defaults: the sentence table's sentences
# (bench/sentence_events.jsonl through the table, with their moods) said by each engine in
# the process into WAV files, as bench/intelligibility.sh makes them; for each voice the
# RMS level over voiced speech (the files without their pauses of 20 ms or more below
# -45 dB), its highest and lowest sentence, the peak, and how many samples reached full
# scale. Builds build-bench (Release) with its intelligibility target; prints a Markdown
# table.
#   bench/loudness.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench
# shellcheck source=find_quorl.sh
source "$root/bench/find_quorl.sh"
build_bench intelligibility

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# level FILE...: "RMS-DB PEAK-DB FULL-SCALE-SAMPLES" of the files' voiced speech together.
level() {
  sox "$@" -t wav - 2>/dev/null | sox -t wav - -n silence 1 0.02 -45d -1 0.02 -45d stats 2>&1 |
    awk '/^RMS lev dB/ { rms = $4 } /^Pk lev dB/ { peak = $4 } END { printf "%s %s", rms, peak }'
  sox "$@" -t raw -e signed -b 16 - 2>/dev/null | od -An -v -t d2 -w2 |
    awk '$1 >= 32767 || $1 <= -32768 { n++ } END { printf " %d\n", n }'
}

echo "| engine | voice | speech level, dBFS RMS | quietest / loudest sentence | peak dBFS | samples at full scale |"
echo "|---|---|---:|---:|---:|---:|"
for speaker in "espeak-ng en" "espeak-ng en-us" "flite slt" "flite kal16" "flite kal" \
  "flite awb" "flite rms"; do
  read -r engine voice <<<"$speaker"
  out=$tmp/$engine-$voice
  mkdir -p "$out/later-runs"
  "$build/intelligibility" "$root/bench/sentence_events.jsonl" "$out" "$engine" "$voice" 1 \
    >/dev/null
  rm -rf "$out/later-runs" "$out"/*-warm-up.wav
  read -r rms peak clipped <<<"$(level "$out"/*.wav)"
  range=$(for file in "$out"/*.wav; do level "$file" | cut -d' ' -f1; done | sort -n |
    awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.1f / %.1f", low, high }')
  printf '| %s | %s | %.1f | %s | %.1f | %d |\n' "$engine" "$voice" "$rms" "$range" "$peak" \
    "$clipped"
done
