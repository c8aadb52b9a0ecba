#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `quorl voice-log` on a large synthetic voice log, next to `jq -S -s .` and next to the
# floor program (voice_log_floor.cpp: read, UTF-8 check, simdjson DOM parse of every
# line, nothing written).
#
#   bench/voice_log.sh [QUORL_BINARY]
#
# Makes a voice log of ENTRIES lines (default 300000, about 77 MB) with a few lines that
# must be dropped, checks that quorl's output and jq's read back as the same values, times
# all three in one hyperfine run and measures quorl's peak memory against the file's size.
#
# Environment: ENTRIES, RUNS (default 5), KEEP=1 keeps the temp folder.
# Needs: hyperfine, jq, perl, GNU time (/usr/bin/time, Debian package "time"), c++ and
# libsimdjson-dev for the floor program.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
entries="${ENTRIES:-300000}"
runs="${RUNS:-5}"

for tool in hyperfine jq perl cmp c++; do
  command -v "$tool" >/dev/null || { echo "voice_log.sh: $tool is missing" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "voice_log.sh: /usr/bin/time is missing (package time)" >&2; exit 1; }

# shellcheck source=bench/find_quorl.sh
source "$here/find_quorl.sh"
find_quorl "$@"

tmp="$(mktemp -d /tmp/quorl-bench-voicelog.XXXXXX)"
cleanup() { if [[ "${KEEP:-}" == 1 ]]; then echo "kept $tmp"; else rm -rf "$tmp"; fi; }
trap cleanup EXIT

floor="$tmp/voice_log_floor"
c++ -O2 -std=c++20 -o "$floor" "$here/voice_log_floor.cpp" -lsimdjson

# The log quorl reads has the lines it must drop; jq, which fails on them, reads the
# same log without them.
support="$tmp/support"
mkdir -p "$support"
log="$support/voice-log.jsonl"
valid="$tmp/valid.jsonl"
perl "$here/make_voice_log.pl" "$entries" "$valid" "$log"
size=$(stat -c %s "$log")
dropped=$(($(wc -l <"$log") - $(wc -l <"$valid")))

# The same values: both outputs as one sorted compact line per entry.
"$quorl" voice-log --support "$support" >"$tmp/quorl.json"
jq -S -s . "$valid" >"$tmp/jq.json"
jq -S -c '.[]' "$tmp/quorl.json" >"$tmp/quorl.lines"
jq -S -c '.[]' "$tmp/jq.json" >"$tmp/jq.lines"
if ! cmp -s "$tmp/quorl.lines" "$tmp/jq.lines"; then
  echo "voice_log.sh: quorl and jq read the log differently; first difference:" >&2
  diff "$tmp/quorl.lines" "$tmp/jq.lines" | head -n 6 >&2 || true
  exit 1
fi
count=$(wc -l <"$tmp/quorl.lines")
rm -f "$tmp/quorl.lines" "$tmp/jq.lines" "$tmp/jq.json"

json="$tmp/voice_log.json"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" --export-markdown "$tmp/voice_log.md" \
  -n "quorl voice-log" "$quorl voice-log --support $support" \
  -n "jq -S -s ." "jq -S -s . $valid" \
  -n "floor" "$floor $log" \
  >"$tmp/hyperfine.log" 2>&1 || { cat "$tmp/hyperfine.log" >&2; exit 1; }

# Peak memory: the maximum resident set size that GNU time reports (from wait4's rusage).
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
quorl_kb=$(peak_kb "$quorl" voice-log --support "$support")
jq_kb=$(peak_kb jq -S -s . "$valid")
floor_kb=$(peak_kb "$floor" "$log")

median() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .median' "$json"; }
q=$(median "quorl voice-log")
j=$(median "jq -S -s .")
f=$(median "floor")

echo "quorl voice-log benchmark: $(nproc) cores, $(date -u +%Y-%m-%d), $runs runs"
echo "quorl: $quorl"
echo "log: $count entries, $dropped dropped lines, $size bytes; output of quorl and jq: the same values"
echo
awk -v q="$q" -v j="$j" -v f="$f" -v size="$size" -v qkb="$quorl_kb" -v jkb="$jq_kb" \
  -v fkb="$floor_kb" 'BEGIN {
  printf "| | median s | peak RSS MiB | peak / file size |\n|---|---:|---:|---:|\n"
  printf "| quorl voice-log --support DIR | %.3f | %.1f | %.2f |\n", q, qkb / 1024, qkb * 1024 / size
  printf "| jq -S -s . (valid lines only) | %.3f | %.1f | %.2f |\n", j, jkb / 1024, jkb * 1024 / size
  printf "| floor: read, UTF-8 check, DOM parse of every line | %.3f | %.1f | %.2f |\n", f,
    fkb / 1024, fkb * 1024 / size
  printf "\njq / quorl: %.1fx (target at least 25x); quorl / floor: %.2f (target at most 1.5);\n",
    j / q, q / f
  printf "quorl peak memory / file size: %.2f (target under 1.8)\n", qkb * 1024 / size
}'
