#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target for a while, all at once, each on a scratch copy of its seed
# corpus so that the corpus in the tree does not grow. A target fails when libFuzzer
# reports a crash, a leak, a timeout or running out of memory; its inputs are then kept
# under BUILD_DIR/fuzz/findings/.
#
#   fuzz/smoke.sh BUILD_DIR [SECONDS]     (SECONDS per target, default 30)
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$1
seconds=${2:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
targets=(fuzz_hook_record fuzz_voice_log fuzz_numbers fuzz_desktop_entry fuzz_utterance
  fuzz_event_lines fuzz_voice_file)
# Seconds an input may take: a voice file that makes flite loop is given up on after
# quorlvox's own bounds (10 s to load, 10 s a sentence), which must come first.
declare -A timeoutOf=([fuzz_voice_file]=60)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorl-fuzz.XXXXXX")
declare -A pidOf   # the fuzzer started for each target
declare -A running # those not yet waited for
cleanup() {
  for target in "${!running[@]}"; do kill "${pidOf[$target]}" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

for target in "${targets[@]}"; do
  binary=$build/fuzz/$target
  [[ -x $binary ]] || continue
  work=$scratch/$target
  mkdir -p "$work/corpus" "$work/artifacts"
  if [[ -d $here/corpus/$target ]]; then cp -R "$here/corpus/$target/." "$work/corpus/"; fi
  args=(-max_total_time="$seconds" -timeout="${timeoutOf[$target]:-10}"
    -report_slow_units="${timeoutOf[$target]:-10}" -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$work/artifacts/")
  if [[ -f $here/$target.dict ]]; then args+=(-dict="$here/$target.dict"); fi
  "$binary" "${args[@]}" "$work/corpus" >"$work/log" 2>&1 &
  pidOf[$target]=$!
  running[$target]=1
done

passed=0
failed=0
for target in "${targets[@]}"; do
  work=$scratch/$target
  if [[ -z ${pidOf[$target]:-} ]]; then
    echo "$target: FAILED, no fuzzer at $build/fuzz/$target (configure with -DQUORL_FUZZ=ON)"
    failed=$((failed + 1))
    continue
  fi
  status=0
  wait "${pidOf[$target]}" || status=$?
  unset 'running[$target]'
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  findings=$(find "$work/artifacts" -type f | sort)
  if [[ $status -eq 0 && -z $findings ]]; then
    echo "$target: passed, ${executions:-?} executions in ${seconds} s"
    passed=$((passed + 1))
    continue
  fi
  echo "$target: FAILED (exit status $status) after ${executions:-?} executions"
  grep -E '^broken: |^  detail: |^==[0-9]+==ERROR|^SUMMARY: ' "$work/log" | head -n 8 | sed 's/^/  /'
  if [[ -n $findings ]]; then
    kept=$build/fuzz/findings/$target
    mkdir -p "$kept"
    cp "$work/log" "$kept/log"
    while IFS= read -r finding; do
      cp "$finding" "$kept/"
      echo "  input kept: $kept/$(basename "$finding")"
    done <<<"$findings"
  fi
  failed=$((failed + 1))
done

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
