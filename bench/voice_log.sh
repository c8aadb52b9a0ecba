#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `quorl voice-log` next to `jq -S -s .` and a python3 json one-liner, on two logs: one of
# the size quorlvox keeps (1,000 typical entries, about 190 KB) and a large synthetic one
# (300,000 entries, about 77 MB); and next to the floor program (voice_log_floor.cpp:
# read, UTF-8 check, simdjson DOM parse of every line, nothing written).
#
#   bench/voice_log.sh [QUORL_BINARY]
#
# The large log has a few lines that must be dropped; the script checks that quorl's,
# jq's and python's outputs read back as the same values, times the commands in
# interleaved rounds (see rounds.sh: each round runs every command once, in a new
# shuffled order; the ratio to quorl is taken per round) and measures quorl's peak
# memory against the large file's size.
#
# Environment: ENTRIES (large log, default 300000), ROUNDS (large log, default 3),
# SMALL_ROUNDS (default 200), KEEP=1 keeps the temp folder.
# Needs: hyperfine, jq, python3, perl, shuf, GNU time (/usr/bin/time, Debian package
# "time"), c++ and libsimdjson-dev for the floor program.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
entries="${ENTRIES:-300000}"
rounds="${ROUNDS:-3}"
small_rounds="${SMALL_ROUNDS:-200}"

for tool in hyperfine jq python3 perl cmp shuf c++; do
  command -v "$tool" >/dev/null || { echo "voice_log.sh: $tool is missing" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "voice_log.sh: /usr/bin/time is missing (package time)" >&2; exit 1; }

# shellcheck source=bench/find_quorl.sh
source "$here/find_quorl.sh"
find_quorl "$@"
# shellcheck source=bench/rounds.sh
source "$here/rounds.sh"
load_start="$(machine_load)"

tmp="$(mktemp -d /tmp/quorl-bench-voicelog.XXXXXX)"
cleanup() { if [[ "${KEEP:-}" == 1 ]]; then echo "kept $tmp"; else rm -rf "$tmp"; fi; }
trap cleanup EXIT

floor="$tmp/voice_log_floor"
c++ -O2 -std=c++20 -o "$floor" "$here/voice_log_floor.cpp" -lsimdjson

# The python3 reader: every non-empty line parsed, printed as one indented array with
# sorted keys. Its code has no single quote, so that hyperfine's word splitting keeps it
# whole.
python_code='import json,sys; print(json.dumps([json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.strip()], indent=2, sort_keys=True, ensure_ascii=False))'

# same_values NAME OUTPUT...: every output, as one sorted compact line per entry, is the
# first one's.
same_values() {
  local name=$1 first=$2 other
  shift 2
  jq -S -c '.[]' "$first" >"$tmp/first.lines"
  for other in "$@"; do
    jq -S -c '.[]' "$other" >"$tmp/other.lines"
    if ! cmp -s "$tmp/first.lines" "$tmp/other.lines"; then
      echo "voice_log.sh: $name: $first and $other hold different values; first difference:" >&2
      diff "$tmp/first.lines" "$tmp/other.lines" | head -n 6 >&2 || true
      exit 1
    fi
  done
  rm -f "$tmp/first.lines" "$tmp/other.lines"
}

# The large log quorl reads has the lines it must drop; jq and python, which fail on
# them, read the same log without them.
support="$tmp/support"
mkdir -p "$support"
log="$support/voice-log.jsonl"
valid="$tmp/valid.jsonl"
perl "$here/make_voice_log.pl" "$entries" "$valid" "$log"
size=$(stat -c %s "$log")
dropped=$(($(wc -l <"$log") - $(wc -l <"$valid")))

small="$tmp/small"
mkdir -p "$small"
small_log="$small/voice-log.jsonl"
perl "$here/make_typical_voice_log.pl" 1000 "$small_log"
small_size=$(stat -c %s "$small_log")

"$quorl" voice-log --support "$support" >"$tmp/quorl.json"
jq -S -s . "$valid" >"$tmp/jq.json"
python3 -c "$python_code" "$valid" >"$tmp/python.json"
same_values "large log" "$tmp/quorl.json" "$tmp/jq.json" "$tmp/python.json"
count=$(jq length "$tmp/quorl.json")
"$quorl" voice-log --support "$small" >"$tmp/quorl.json"
jq -S -s . "$small_log" >"$tmp/jq.json"
python3 -c "$python_code" "$small_log" >"$tmp/python.json"
same_values "1,000-entry log" "$tmp/quorl.json" "$tmp/jq.json" "$tmp/python.json"
rm -f "$tmp/quorl.json" "$tmp/jq.json" "$tmp/python.json"

small_times="$tmp/small.tsv"
run_rounds "$small_rounds" 1 "$small_times" \
  "quorl voice-log" "$quorl voice-log --support $small" \
  "jq -S -s ." "jq -S -s . $small_log" \
  "python3 json" "python3 -c '$python_code' $small_log" \
  "floor" "$floor $small_log"
large_times="$tmp/large.tsv"
run_rounds "$rounds" 0 "$large_times" \
  "quorl voice-log" "$quorl voice-log --support $support" \
  "jq -S -s ." "jq -S -s . $valid" \
  "python3 json" "python3 -c '$python_code' $valid" \
  "floor" "$floor $log"
load_end="$(machine_load)"

# Peak memory: the maximum resident set size that GNU time reports (from wait4's rusage).
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
quorl_kb=$(peak_kb "$quorl" voice-log --support "$support")
jq_kb=$(peak_kb jq -S -s . "$valid")
python_kb=$(peak_kb python3 -c "$python_code" "$valid")
floor_kb=$(peak_kb "$floor" "$log")
# Minor page faults on the small log and on an empty one: what the entries themselves cost.
faults() { /usr/bin/time -f '%R' "$@" 2>&1 >/dev/null | tail -n 1; }
mkdir -p "$tmp/empty"
: >"$tmp/empty/voice-log.jsonl"
small_faults=$(faults "$quorl" voice-log --support "$small")
empty_faults=$(faults "$quorl" voice-log --support "$tmp/empty")

header() {
  echo "| command | median ms | median ratio to quorl, per round | 10th-90th percentile |"
  echo "|---|---:|---:|---:|"
}
echo "quorl voice-log benchmark: $(date -u +%Y-%m-%d), interleaved rounds"
echo "quorl: $quorl"
echo "load at start: $load_start; at end: $load_end"
echo
echo "The size quorlvox keeps: 1,000 typical entries, $small_size bytes; $small_rounds rounds, one warm-up run per command per round."
echo "quorl, jq and python3: the same values. Minor page faults of quorl: $small_faults ($empty_faults on an empty log)."
echo
header
ratio_table "$small_times" "quorl voice-log" "quorl voice-log" "jq -S -s ." "python3 json" "floor"
echo
echo "Large: $count entries, $dropped dropped lines, $size bytes; $rounds rounds. quorl, jq and python3 (jq and python3 on the valid lines only): the same values."
echo
header
ratio_table "$large_times" "quorl voice-log" "quorl voice-log" "jq -S -s ." "python3 json" "floor"
echo
awk -v size="$size" -v qkb="$quorl_kb" -v jkb="$jq_kb" -v pkb="$python_kb" -v fkb="$floor_kb" 'BEGIN {
  printf "| large log | peak RSS MiB | peak / file size |\n|---|---:|---:|\n"
  printf "| quorl voice-log --support DIR | %.1f | %.2f |\n", qkb / 1024, qkb * 1024 / size
  printf "| jq -S -s . | %.1f | %.2f |\n", jkb / 1024, jkb * 1024 / size
  printf "| python3 json | %.1f | %.2f |\n", pkb / 1024, pkb * 1024 / size
  printf "| floor | %.1f | %.2f |\n", fkb / 1024, fkb * 1024 / size
}'
echo
echo "Targets: on 1,000 entries jq at least 8x quorl; on the large log jq at least 25x quorl and quorl at"
echo "most 1.5x the floor; quorl peak memory under 1.8x the large log."
