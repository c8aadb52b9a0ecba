# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the end-to-end scripts that hold quorlvox to tables of events (listener.sh,
# agents.sh), after lib.sh and once $quorl, $settings and the private session are set: a
# quorlvox per table in WAV mode with a settings file of its own, its voice log as lines, and
# the table that sends each row's event and compares the log with the expected lines.

# start NAME SETTINGS [OPTION...]: quorlvox with that settings file, writing WAV files to
# $tmp/NAME.wav and its voice log under $tmp/NAME.data; returns once it owns the name.
start() {
  local name=$1
  printf '%s\n' "$2" >"$settings"
  shift 2
  (
    trap - INT
    export XDG_DATA_HOME=$tmp/$name.data
    exec "$companion" --wav "$tmp/$name.wav" "$@" >"$tmp/$name.stdout" 2>"$tmp/$name.stderr"
  ) &
  pid=$!
  started+=("$pid")
  waitUntil 10 nameOwned
}
log() { printf '%s' "$tmp/$1.data/QuorlVox/voice-log.jsonl"; }
# Ends the running quorlvox once everything sent before has been logged.
finish() {
  (cd "$HOME" && "$quorl" say "that was $1")
  waitUntil 30 grep -qF "\"that was $1\"" "$(log "$1")" 2>/dev/null || true
  busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control Quit \
    >/dev/null 2>&1 || true
  waitUntil 10 exited "$pid" || kill "$pid"
  wait "$pid" 2>/dev/null || true
  waitUntil 10 nameFree || true
}
# NAME's log as "SPOKEN<tab>TEXT[<tab>REASON]", without the closing sentence; with
# `arrival`, in the order the events came rather than the order they were logged in (a
# sentence not said is logged as it comes, one said once it has been heard, and the
# engine's thread lets the next events in meanwhile).
entries() {
  jq -rs --arg by "${2:-}" 'if $by == "arrival" then sort_by(.time) else . end | .[] |
    select(.text | startswith("that was ") | not) |
    [(.spoken | tostring), .text] + (if .spoken then [] else [.reason] end) | join("\t")' "$(log "$1")"
}

# A table: rows of "EXPECTED|SENDER ARGUMENTS" where EXPECTED is the log line the event
# leaves ("-": none). table NAME SETTINGS ROW...: sends each row's event in order to a
# quorlvox with SETTINGS and compares its voice log with the expected lines.
table() {
  local name=$1 text=$2 row expected=()
  shift 2
  start "$name" "$text"
  for row in "$@"; do
    [[ ${row%%|*} == - ]] || expected+=("${row%%|*}")
    eval "${row#*|}"
    settle
  done
  finish "$name"
  diff <(printf '%s\n' "${expected[@]}") <(entries "$name" arrival) >&2
}
