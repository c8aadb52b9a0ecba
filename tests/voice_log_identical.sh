#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `quorl voice-log` must print exactly the bytes it printed before its reader and writer
# were made faster: on the benchmark's log (bench/make_voice_log.pl, 300,000 entries), on
# the log of edge cases (tests/data/make_edge_log.pl), which stays on one thread, and on
# four copies of it, which are large enough to be read by several threads. The expected
# outputs are kept as SHA-256 sums in tests/data/voice_log_outputs.sha256, next to the
# sums of the logs themselves, so that a generator that writes another log is told apart
# from a printer that writes other bytes.
#
#   tests/voice_log_identical.sh QUORL_BINARY
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 QUORL_BINARY" >&2
  exit 2
fi
quorl=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sums="$here/data/voice_log_outputs.sha256"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorl-identical.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/bench" "$tmp/edge" "$tmp/edge4"
perl "$here/../bench/make_voice_log.pl" 300000 "$tmp/valid.jsonl" "$tmp/bench/voice-log.jsonl"
rm "$tmp/valid.jsonl"
perl "$here/data/make_edge_log.pl" "$tmp/edge/voice-log.jsonl"
for _ in 1 2 3 4; do cat "$tmp/edge/voice-log.jsonl"; printf '\n'; done >"$tmp/edge4/voice-log.jsonl"

expected() { awk -v name="$1" '$2 == name { print $1 }' "$sums"; }
sum() { sha256sum | cut -d' ' -f1; }
failed=0
for name in bench edge edge4; do
  if [[ $(sum <"$tmp/$name/voice-log.jsonl") != $(expected "$name.jsonl") ]]; then
    echo "$name: the generator wrote another log than the one the sums were taken of" >&2
    failed=1
    continue
  fi
  got=$("$quorl" voice-log --support "$tmp/$name" | sum)
  if [[ $got == $(expected "$name.out") ]]; then
    echo "$name: identical"
  else
    echo "$name: the output differs from the expected bytes (sha256 $got)" >&2
    failed=1
  fi
done
exit $failed
