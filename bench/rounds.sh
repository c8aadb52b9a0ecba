# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmarks: times commands in interleaved rounds, so that a change of the
# machine's load while they run weighs on every command alike, and sums the rounds up as
# ratios to a reference command.
# shellcheck shell=bash

# The load averages (1, 5 and 15 minutes) and the count of processors.
machine_load() { printf '%s (%s cores)' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"; }

# run_rounds ROUNDS WARMUP OUT NAME COMMAND [NAME COMMAND]...: ROUNDS times, one hyperfine
# run (-N, no shell) over every command in a new shuffled order, each command WARMUP
# untimed runs and then one timed run; appends "ROUND<TAB>NAME<TAB>SECONDS" lines to OUT.
# A command is one string that hyperfine splits at spaces (no quoting of words).
run_rounds() {
  local rounds=$1 warmup=$2 out=$3
  shift 3
  local names=() commands=()
  while (($# >= 2)); do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  local round i json="$out.round.json" args
  for ((round = 1; round <= rounds; round++)); do
    args=()
    for i in $(shuf -e "${!names[@]}"); do args+=(-n "${names[$i]}" "${commands[$i]}"); done
    hyperfine -N --style none --warmup "$warmup" --runs 1 --export-json "$json" "${args[@]}" \
      >"$out.hyperfine.log" 2>&1 || { cat "$out.hyperfine.log" >&2; return 1; }
    jq -r --arg round "$round" '.results[] | [$round, .command, .times[0]] | @tsv' "$json" >>"$out"
  done
  rm -f "$json" "$out.hyperfine.log"
}

# percentiles: reads numbers, one a line, and prints their median, 10th and 90th
# percentiles (nearest rank) on one line.
percentiles() {
  sort -g | awk '{ v[NR] = $1 }
    function pick(q) { return v[int(q * (NR - 1) + 0.5) + 1] }
    END { if (NR) print pick(0.5), pick(0.1), pick(0.9) }'
}

# ratio_table OUT REFERENCE NAME...: for each NAME, its median time in ms over the rounds,
# and the median of its per-round ratios to REFERENCE with their 10th and 90th
# percentiles, as rows of a Markdown table (the header is the caller's).
ratio_table() {
  local out=$1 reference=$2
  shift 2
  local name ms ratios
  for name in "$@"; do
    ms=$(awk -F'\t' -v name="$name" '$2 == name { print $3 * 1000 }' "$out" | percentiles)
    ratios=$(awk -F'\t' -v name="$name" -v ref="$reference" '
      $2 == ref { r[$1] = $3 } $2 == name { t[$1] = $3 }
      END { for (k in t) if (k in r && r[k] > 0) print t[k] / r[k] }' "$out" | percentiles)
    awk -v name="$name" -v ms="$ms" -v ratios="$ratios" 'BEGIN {
      split(ms, m, " "); split(ratios, q, " ")
      printf "| %s | %.3f | %.2f | %.2f-%.2f |\n", name, m[1], q[1], q[2], q[3] }'
  done
}

# rounds_count OUT: how many rounds OUT holds.
rounds_count() { cut -f1 "$1" | sort -u | wc -l; }
