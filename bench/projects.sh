#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What an event's project costs quorlvox with 1, 100 and 5,000 projects in use
# (project_cost.cpp: the finder alone, and the whole sentence), this tree beside an older
# one, in interleaved shuffled rounds with ratios per round; then the system calls of one
# event, counted by strace. Private home and folders; prints Markdown tables.
#   bench/projects.sh [BASE_COMMIT]      (about 5 minutes with a base to build)
# The base is built from `git archive` into the temp folder, with project_cost added to
# its build. ROUNDS (15), EVENTS (20000) per run. EXTRA_MOUNTS=N (root, or where a user
# namespace may be made) runs it all in a mount namespace of its own with N more tmpfs
# mounts, to show what the size of the mount table costs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base=${1:-}
rounds=${ROUNDS:-15}
events=${EVENTS:-20000}
extraMounts=${EXTRA_MOUNTS:-0}
if ((extraMounts > 0)) && [[ -z ${PROJECTS_BENCH_NAMESPACE:-} ]]; then
  export PROJECTS_BENCH_NAMESPACE=1
  for how in -m -rm; do
    if unshare "$how" true 2>/dev/null; then exec unshare "$how" bash "$0" "$@"; fi
  done
  echo "projects.sh: no mount namespace may be made here for EXTRA_MOUNTS" >&2
  exit 1
fi
# shellcheck source=find_quorl.sh
source "$root/bench/find_quorl.sh"
# shellcheck source=rounds.sh
source "$root/bench/rounds.sh"
echo "load at start: $(machine_load)"
build_bench project_cost

tmp=$(mktemp -d)
cleanup() {
  local i
  for ((i = 0; i < extraMounts; i++)); do umount "$tmp/mounts/$i" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
export HOME=$tmp/home
mkdir -p "$HOME"
for ((i = 0; i < extraMounts; i++)); do
  mkdir -p "$tmp/mounts/$i"
  mount -t tmpfs projects-bench "$tmp/mounts/$i"
done

binaries=(after="$root/build-bench/project_cost")
if [[ -n $base ]]; then
  mkdir "$tmp/base"
  git -C "$root" archive "$base" | tar -x -C "$tmp/base"
  cp "$root/bench/project_cost.cpp" "$tmp/base/bench/"
  printf '%s\n' 'add_executable(project_cost bench/project_cost.cpp)' \
    'target_link_libraries(project_cost PRIVATE quorlvox_core)' >>"$tmp/base/CMakeLists.txt"
  cmake -S "$tmp/base" -B "$tmp/base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORL_TESTS=OFF >/dev/null
  ninja -C "$tmp/base/build" project_cost >/dev/null
  binaries=(before="$tmp/base/build/project_cost" "${binaries[@]}")
fi

# Rounds: every binary with every count of projects, in a new order each round.
counts=(1 100 5000)
runs=()
for binary in "${binaries[@]}"; do
  for count in "${counts[@]}"; do runs+=("${binary%%=*} $count ${binary#*=}"); done
done
for ((round = 1; round <= rounds; round++)); do
  while read -r name count path; do
    echo "$round $name $("$path" "$count" "$events" "$tmp/projects-$count")"
  done < <(printf '%s\n' "${runs[@]}" | shuf)
done >"$tmp/results"

mountCount=$(wc -l </proc/self/mountinfo)
echo
echo "Mounts in the table: $mountCount. Per event, microseconds (median over $rounds rounds of $events events):"
echo
header="| projects |"
rule="|---:|"
for binary in "${binaries[@]}"; do
  header+=" ${binary%%=*}: lookup | ${binary%%=*}: sentence |"
  rule+="---:|---:|"
done
[[ -z $base ]] || { header+=" after / before, lookup, per round (10th-90th) |"; rule+="---:|"; }
echo "$header"
echo "$rule"
# results: ROUND NAME PROJECTS LOOKUP SENTENCE
for count in "${counts[@]}"; do
  row="| $count |"
  for binary in "${binaries[@]}"; do
    for field in 4 5; do
      row+=" $(awk -v n="${binary%%=*}" -v c="$count" -v f="$field" '$2 == n && $3 == c {print $f}' \
        "$tmp/results" | percentiles | cut -d' ' -f1) |"
    done
  done
  if [[ -n $base ]]; then
    row+=" $(awk -v c="$count" '$3 == c {v[$1, $2] = $4; r[$1] = 1}
      END {for (k in r) if (v[k, "before"] > 0) print v[k, "after"] / v[k, "before"]}' \
      "$tmp/results" | percentiles | awk '{printf "%.2f (%.2f-%.2f)", $1, $2, $3}') |"
  fi
  echo "$row"
done

# The system calls of one event with 5,000 projects (every lookup a miss): a run of 2,000
# events with the finder alone and 2,000 through the sentence table, less a run of one of
# each (the program's start, its folders and its warm-up pass).
echo
echo "System calls per event with 5,000 projects (strace -c):"
echo
echo "| binary | system call | per event |"
echo "|---|---|---:|"
for binary in "${binaries[@]}"; do
  strace -f -c -U name,calls -o "$tmp/strace" "${binary#*=}" 5000 2000 "$tmp/projects-5000" >/dev/null
  strace -f -c -U name,calls -o "$tmp/strace-one" "${binary#*=}" 5000 1 "$tmp/projects-5000" >/dev/null
  awk -v n="${binary%%=*}" 'NR == FNR {if ($2 ~ /^[0-9]+$/) one[$1] = $2; next}
    $2 ~ /^[0-9]+$/ {d = ($2 - one[$1]) / 3998; if (d >= 0.05) printf "| %s | %s | %.2f |\n", n, $1, d}' \
    "$tmp/strace-one" "$tmp/strace"
done
echo
echo "load at end: $(machine_load)"
