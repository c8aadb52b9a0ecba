#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Per-event cost of quorl next to the stock senders, on a private session bus.
#
#   bench/events.sh [QUORL_BINARY]
#
# Times quorl say, quorl hook (a ~2 KB PostToolUse payload on standard input), quorl
# command; dbus-send, busctl emit, gdbus emit and a minimal C sd-bus sender posting the
# same event text; notify-send posting a notification to a stand-in notification server;
# and a static do-nothing program as the floor. A stand-in companion owns the companion's
# bus name, so no run launches anything, and counts what it hears.
#
# The commands run in interleaved rounds (see rounds.sh): each round runs every command
# once, in a new shuffled order, so a change of the machine's load weighs on all of them
# alike; the ratio to dbus-send is taken per round and summed up as its median and its
# 10th-90th percentiles.
#
# Environment: ROUNDS (default 300), WARMUP (untimed runs of each command before its timed
# one in a round, default 1), KEEP=1 keeps the temp folder, QUORL_ALSO="NAME=BINARY ..."
# times `BINARY say hello` of other quorl builds in the same rounds (link flags compared
# side by side).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
rounds="${ROUNDS:-300}"
warmup="${WARMUP:-1}"

for tool in hyperfine jq dbus-daemon dbus-send gdbus busctl notify-send shuf cc c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "events.sh: $tool is missing" >&2; exit 1; }
done

# shellcheck source=bench/find_quorl.sh
source "$here/find_quorl.sh"
find_quorl "$@"
# shellcheck source=bench/rounds.sh
source "$here/rounds.sh"
load_start="$(machine_load)"

tmp="$(mktemp -d /tmp/quorl-bench-events.XXXXXX)"
daemon_pid=""
companion_pid=""
notifications_pid=""
cleanup() {
  # Only the processes this script started, by their pids.
  [[ -n "$notifications_pid" ]] && kill "$notifications_pid" 2>/dev/null && wait "$notifications_pid" 2>/dev/null
  [[ -n "$companion_pid" ]] && kill "$companion_pid" 2>/dev/null && wait "$companion_pid" 2>/dev/null
  [[ -n "$daemon_pid" ]] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
  if [[ "${KEEP:-}" == 1 ]]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Helpers, built fresh: the floor, the stdin feeder, the minimal sender, the stand-ins
# for the companion and for the notification server.
cc -O2 -static -o "$tmp/floor" "$here/floor.c"
cc -O2 -static -o "$tmp/with_stdin" "$here/with_stdin.c"
# shellcheck disable=SC2046  # pkg-config prints several words on purpose
cc -O2 -o "$tmp/sdbus_send" "$here/sdbus_send.c" $(pkg-config --cflags --libs libsystemd)
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -o "$tmp/companion" "$root/tests/support/companion_stub.cpp" \
  $(pkg-config --cflags --libs libsystemd)
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -o "$tmp/notifications" "$root/companion/tests/notification_stand_in.cpp" \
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

notified="$tmp/notified.tsv"
"$tmp/notifications" --record "$notified" &
notifications_pid=$!
for _ in $(seq 100); do
  busctl --user status org.freedesktop.Notifications >/dev/null 2>&1 && break
  sleep 0.05
done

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
busctl --user emit /ai/quenlow/quorlvox ai.quenlow.quorlvox event s "$event"
"$tmp/sdbus_send" "$event"
await_lines 5 || { echo "events.sh: a sender's signal did not arrive" >&2; exit 1; }
mapfile -t first <"$record"
for i in 1 2 3 4; do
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
hook_cmd="$tmp/with_stdin $payload $quorl hook"
wrapped_floor="$tmp/with_stdin $payload $tmp/floor"

busctl_emit="busctl --user emit /ai/quenlow/quorlvox ai.quenlow.quorlvox event s '$event'"
commands=(
  "quorl say" "$quorl say hello"
  "quorl hook" "$hook_cmd"
  "quorl command" "$quorl command --status 0 --seconds 1.5 -- make test"
  "dbus-send" "${dbus_send[*]} 'string:$event'"
  "busctl emit" "$busctl_emit"
  "gdbus emit" "${gdbus_emit[*]} '$gvariant'"
  "sd-bus sender" "$tmp/sdbus_send '$event'"
  "notify-send" "notify-send quorl 'make test succeeded in 42 seconds'"
  "static floor" "$tmp/floor"
  "with_stdin floor" "$wrapped_floor"
)
also=()
for pair in ${QUORL_ALSO:-}; do
  also+=("${pair%%=*} say")
  commands+=("${pair%%=*} say" "$(realpath "${pair#*=}") say hello")
done
posting=$((7 + ${#also[@]}))

times="$tmp/rounds.tsv"
run_rounds "$rounds" "$warmup" "$times" "${commands[@]}"
load_end="$(machine_load)"

# Every command but notify-send and the two floors posts an event on every run.
expected=$((before + posting * (warmup + 1) * rounds))
await_lines "$expected" || true
sleep 0.2
received="$(lines)"
notifications=$(wc -l <"$notified")

# The hook's time through with_stdin, less the wrapper's own cost in the same round.
awk -F'\t' '$2 == "quorl hook" { h[$1] = $3 } $2 == "static floor" { f[$1] = $3 }
  $2 == "with_stdin floor" { w[$1] = $3 }
  END { for (k in h) printf "%s\tquorl hook, wrapper taken off\t%.9f\n", k, h[k] - (w[k] - f[k]) }' \
  "$times" >"$times.hook"
cat "$times.hook" >>"$times"

echo "quorl events benchmark: $(date -u +%Y-%m-%d), hyperfine $hyperfine_version, $rounds interleaved rounds, $warmup warm-up run(s) per command per round"
echo "quorl: $quorl"
echo "load at start: $load_start; at end: $load_end"
echo
echo "| command | median ms | median ratio to dbus-send, per round | 10th-90th percentile |"
echo "|---|---:|---:|---:|"
ratio_table "$times" "dbus-send" "quorl say" "quorl hook, wrapper taken off" "quorl command" \
  "${also[@]}" "dbus-send" "busctl emit" "gdbus emit" "notify-send" "sd-bus sender" \
  "static floor" "with_stdin floor"
echo
echo "| quorl say, per round, against | median ratio | 10th-90th percentile |"
echo "|---|---:|---:|"
for sender in "dbus-send" "busctl emit" "gdbus emit" "notify-send" "sd-bus sender"; do
  ratio_table "$times" "$sender" "quorl say" | sed "s/^| quorl say | [^|]* |/| $sender |/"
done
if ((${#also[@]})); then
  echo
  echo "| other build | median ms | median ratio to quorl say, per round | 10th-90th percentile |"
  echo "|---|---:|---:|---:|"
  ratio_table "$times" "quorl say" "${also[@]}"
fi
echo
echo "dbus-send and busctl emit, gdbus emit and the sd-bus sender post the event text quorl hook posted;"
echo "notify-send posts a notification to a stand-in server; quorl command and say post their own."
echo "events received by the companion stand-in: $received of $expected; notifications: $notifications of $(((warmup + 1) * rounds))"
[[ "$received" -eq "$expected" ]] || { echo "events.sh: events were lost" >&2; exit 1; }
