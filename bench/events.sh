#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Per-event cost of quorl next to the stock D-Bus senders, on a private session bus.
#
#   bench/events.sh [QUORL_BINARY]
#
# Times, in one hyperfine run: quorl say, quorl hook (a ~2 KB PostToolUse payload on
# standard input), quorl command, dbus-send and gdbus emit posting the same event text, and
# a static do-nothing program as the floor. A stand-in companion owns the companion's bus
# name, so no run launches anything, and counts what it hears.
#
# Environment: RUNS (default 300), WARMUP (default 20), KEEP=1 keeps the temp folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
runs="${RUNS:-300}"
warmup="${WARMUP:-20}"

for tool in hyperfine jq dbus-daemon dbus-send gdbus cc c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "events.sh: $tool is missing" >&2; exit 1; }
done

# shellcheck source=bench/find_quorl.sh
source "$here/find_quorl.sh"
find_quorl "$@"

tmp="$(mktemp -d /tmp/quorl-bench-events.XXXXXX)"
daemon_pid=""
companion_pid=""
cleanup() {
  # Only the processes this script started, by their pids.
  [[ -n "$companion_pid" ]] && kill "$companion_pid" 2>/dev/null && wait "$companion_pid" 2>/dev/null
  [[ -n "$daemon_pid" ]] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
  if [[ "${KEEP:-}" == 1 ]]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Helpers, built fresh: the floor, the stdin feeder, the companion stand-in.
cc -O2 -static -o "$tmp/floor" "$here/floor.c"
cc -O2 -static -o "$tmp/with_stdin" "$here/with_stdin.c"
# shellcheck disable=SC2046  # pkg-config prints several words on purpose
c++ -std=c++20 -O2 -o "$tmp/companion" "$root/tests/support/companion_stub.cpp" \
  $(pkg-config --cflags --libs libsystemd)

# A private bus and private data folders: nothing here reaches the user's session.
mkdir -p "$tmp/home/.local/share" "$tmp/data" "$tmp/work"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_DATA_DIRS="$tmp/data"
export TERM_PROGRAM=bench
dbus-daemon --session --nofork --print-address --address="unix:path=$tmp/bus" \
  >"$tmp/address" 2>"$tmp/daemon.log" &
daemon_pid=$!
for _ in $(seq 100); do [[ -s "$tmp/address" ]] && break; sleep 0.05; done
[[ -s "$tmp/address" ]] || { echo "events.sh: the bus did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/bus"

record="$tmp/record.jsonl"
"$tmp/companion" --record "$record" --ready "$tmp/ready" &
companion_pid=$!
for _ in $(seq 100); do [[ -s "$tmp/ready" ]] && break; sleep 0.05; done
[[ -s "$tmp/ready" ]] || { echo "events.sh: the companion stand-in did not start" >&2; exit 1; }

cd "$tmp/work"
payload="$tmp/payload.json"
cp "$here/post_tool_use.json" "$payload"

lines() { if [[ -f "$record" ]]; then wc -l <"$record"; else echo 0; fi; }
# Waits until the stand-in has written `$1` lines (or a few seconds have passed).
await_lines() {
  for _ in $(seq 100); do [[ "$(lines)" -ge "$1" ]] && return 0; sleep 0.05; done
  return 1
}

# One hook run gives the event text that dbus-send and gdbus then post verbatim.
"$tmp/with_stdin" "$payload" "$quorl" hook
await_lines 1 || { echo "events.sh: quorl hook posted nothing" >&2; exit 1; }
event="$(tail -n 1 "$record")"
if [[ "$event" == *"'"* ]]; then
  echo "events.sh: the event text has a single quote; the command lines below cannot hold it" >&2
  exit 1
fi
# gdbus reads its argument as a GVariant text: a double-quoted string, \ and " escaped.
gvariant="\"$(printf '%s' "$event" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')\""

dbus_send=(dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event)
gdbus_emit=(gdbus emit --session --object-path /ai/quenlow/quorlvox --signal ai.quenlow.quorlvox.event)

# Each sender must deliver exactly the text quorl posted.
"${dbus_send[@]}" "string:$event"
"${gdbus_emit[@]}" "$gvariant"
await_lines 3 || { echo "events.sh: a sender's signal did not arrive" >&2; exit 1; }
mapfile -t first <"$record"
for i in 1 2; do
  [[ "${first[$i]}" == "$event" ]] || {
    echo "events.sh: sender $i delivered a different text:" >&2
    printf '  %s\n  %s\n' "$event" "${first[$i]}" >&2
    exit 1
  }
done
before="$(lines)"

# hyperfine 1.16 and later can feed standard input itself; older ones go through the
# with_stdin exec wrapper, whose own cost is measured beside it (floor vs wrapped floor).
hyperfine_version="$(hyperfine --version | awk '{print $2}')"
input_option=()
hook_cmd="$tmp/with_stdin $payload $quorl hook"
if hyperfine --help | grep -q -- '--input'; then
  input_option=(--input "$payload")
  hook_cmd="$quorl hook"
fi

json="$tmp/events.json"
markdown="$tmp/events.md"
hyperfine -N --warmup "$warmup" --runs "$runs" "${input_option[@]}" \
  --export-json "$json" --export-markdown "$markdown" \
  -n "quorl say" "$quorl say hello" \
  -n "quorl hook" "$hook_cmd" \
  -n "quorl command" "$quorl command --status 0 --seconds 1.5 -- make test" \
  -n "dbus-send" "${dbus_send[*]} 'string:$event'" \
  -n "gdbus emit" "${gdbus_emit[*]} '$gvariant'" \
  -n "static floor" "$tmp/floor" \
  -n "with_stdin floor" "$tmp/with_stdin $payload $tmp/floor" \
  >"$tmp/hyperfine.log" 2>&1 || { cat "$tmp/hyperfine.log" >&2; exit 1; }

# Five of the commands post an event on every run.
expected=$((before + 5 * (warmup + runs)))
await_lines "$expected" || true
sleep 0.2
received="$(lines)"

median() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .median * 1000' "$json"; }
say=$(median "quorl say")
hook=$(median "quorl hook")
cmd=$(median "quorl command")
send=$(median "dbus-send")
gdb=$(median "gdbus emit")
floor=$(median "static floor")
wrapped=$(median "with_stdin floor")
if [[ ${#input_option[@]} -gt 0 ]]; then wrapped="$floor"; fi

echo "quorl events benchmark: $(nproc) cores, $(date -u +%Y-%m-%d), hyperfine $hyperfine_version, $runs runs"
echo "quorl: $quorl"
echo
awk -v say="$say" -v hook="$hook" -v cmd="$cmd" -v send="$send" -v gdb="$gdb" \
  -v floor="$floor" -v wrapped="$wrapped" 'BEGIN {
  hookNet = hook - (wrapped - floor)
  printf "| command | median ms | / dbus-send |\n|---|---:|---:|\n"
  printf "| quorl say hello | %.2f | %.2f |\n", say, say / send
  printf "| quorl hook (2 KB PostToolUse, wrapper cost %.2f ms taken off) | %.2f | %.2f |\n", wrapped - floor, hookNet, hookNet / send
  printf "| quorl command --status 0 --seconds 1.5 -- make test | %.2f | %.2f |\n", cmd, cmd / send
  printf "| dbus-send (the same event text) | %.2f | 1.00 |\n", send
  printf "| gdbus emit (the same event text) | %.2f | %.2f |\n", gdb, gdb / send
  printf "| static do-nothing program (floor) | %.2f | %.2f |\n", floor, floor / send
}'
echo
printf 'hook as timed: %.2f ms; the floor through with_stdin: %.2f ms, alone: %.2f ms\n' "$hook" "$wrapped" "$floor"
echo "events received by the companion stand-in: $received of $expected"
[[ "$received" -eq "$expected" ]] || { echo "events.sh: events were lost" >&2; exit 1; }
