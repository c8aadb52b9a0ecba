#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end checks of what a listener hears, each rule a table of events sent through the
# real quorl (quorl command as the shells run it, quorl hook as Claude Code's hooks do) from
# git projects of the test's own, into quorlvox on a private session bus: the defaults and
# the settings that turn each one back on, the words for the ear, the project rule, the
# reasons in the voice log, urgent first and no faster, and the 12-second cut.
# usage: listener.sh PATH-TO-quorlvox PATH-TO-quorl
set -euo pipefail

companion=$(realpath "${1:?usage: listener.sh PATH-TO-quorlvox PATH-TO-quorl}")
quorl=$(realpath "${2:?usage: listener.sh PATH-TO-quorlvox PATH-TO-quorl}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
privateSession
mkdir -p "$XDG_DATA_DIRS" "$XDG_CONFIG_HOME/quorlvox"
settings=$XDG_CONFIG_HOME/quorlvox/quorlvox.conf
for project in webshop api etl; do mkdir -p "$HOME/src/$project/.git"; done
startBus "$tmp/bus"
tab=$'\t'

# shellcheck source=tables.sh
source "$(dirname "${BASH_SOURCE[0]}")/tables.sh"

# From a project's folder, as a shell or Claude Code there would:
#   command PROJECT STATUS SECONDS LINE  |  hook PROJECT JSON
command() { (cd "$HOME/src/$1" && "$quorl" command --status "$2" --seconds "$3" -- "$4"); }
hook() { (cd "$HOME/src/$1" && "$quorl" hook <<<"$2"); }
stop() { printf '{"hook_event_name":"Stop","session_id":"%s"}' "$1"; }
idle() {
  printf '{"hook_event_name":"Notification","session_id":"%s","notification_type":"idle_prompt","message":"Claude is waiting for your input"}' "$1"
}
ask() { printf '{"hook_event_name":"PermissionRequest","session_id":"%s","tool_name":"%s"}' "$1" "$2"; }
toolFailed='{"hook_event_name":"PostToolUseFailure","session_id":"s1","tool_name":"Bash","error":"exit 1"}'
sessionStart='{"hook_event_name":"SessionStart","session_id":"s1","source":"startup"}'
sessionEnd='{"hook_event_name":"SessionEnd","session_id":"s1","reason":"prompt_input_exit"}'
subagent='{"hook_event_name":"SubagentStop","session_id":"s1"}'

check "defaults: what a listener acts on; Ctrl-C, session starts and ends, tool failures, subagents and the idle prompt are left out" \
  table defaults "" \
  "true${tab}npm run build succeeded|command webshop 0 23.1 'npm run build'" \
  "true${tab}npm test failed|command webshop 1 31.4 'npm test'" \
  "-|command webshop 130 40 'npm run dev'" \
  "true${tab}ls succeeded|command webshop 0 4 ls" \
  "-|hook webshop '$sessionStart'" \
  "-|hook webshop '$toolFailed'" \
  "-|hook webshop '$subagent'" \
  "true${tab}Claude is done|hook webshop '$(stop s1)'" \
  "false${tab}Claude is waiting for your input${tab}after done|hook webshop '$(idle s1)'" \
  "false${tab}Claude is waiting for your input${tab}needs nothing|hook webshop '$(idle s2)'" \
  "-|hook webshop '$sessionEnd'"

check "each of them can be turned on; quorlvox's own threshold logs what it holds back" \
  table everything $'[command]\nmin_seconds = 10\ninterrupted = yes\n[claude]\nidle_after_done = yes\nevents = Stop, StopFailure, Notification, PermissionRequest, PostToolUseFailure, SubagentStop, SessionStart, SessionEnd' \
  "true${tab}npm run dev was interrupted|command webshop 130 40 'npm run dev'" \
  "false${tab}ls succeeded${tab}below threshold|command webshop 0 4 ls" \
  "true${tab}Claude session started|hook webshop '$sessionStart'" \
  "true${tab}Bash failed|hook webshop '$toolFailed'" \
  "true${tab}Claude's subagent is done|hook webshop '$subagent'" \
  "true${tab}Claude is done|hook webshop '$(stop s1)'" \
  "true${tab}Claude is waiting for your input|hook webshop '$(idle s1)'" \
  "true${tab}Claude session ended|hook webshop '$sessionEnd'"

check "words for the ear: the deciding command, a script by its name, a status only where it says more" \
  table words "" \
  "true${tab}make failed|command etl 2 35.2 'cd build && make -j8'" \
  "true${tab}etl succeeded|command etl 0 18.4 'python3 etl.py --day 3'" \
  "true${tab}sync failed|command etl 1 27.3 ./sync.sh" \
  "true${tab}cargo build failed|command etl 101 12.8 'cargo build'" \
  "true${tab}make succeeded|command etl 0 40 'make 2>&1 | tee build.log'" \
  "true${tab}mkae was not found|command etl 127 12 mkae" \
  "true${tab}server was killed after 1 minute|command etl 137 60 ./server" \
  "true${tab}Claude wants to edit checkout.ts (850 milliseconds, at 14 oh 5)|hook etl '{\"hook_event_name\":\"Notification\",\"message\":\"Claude wants to edit /src/cart/checkout.ts (850ms, at 14:05)\"}'" \
  "-|command etl 0 300 'vim notes.txt'"

check "the project's name: once another project is active, when the project changes, from the first sentence after a silent event of the other on" \
  table projects "" \
  "true${tab}make succeeded|command webshop 0 20 make" \
  "true${tab}Claude is done|hook webshop '$(stop s1)'" \
  "-|hook api '$sessionStart'" \
  "true${tab}webshop's make test succeeded|command webshop 0 20 'make test'" \
  "true${tab}Claude asks to use Bash|hook webshop '$(ask s2 Bash)'" \
  "true${tab}api's make succeeded|command api 0 20 make" \
  "true${tab}webshop's make lint succeeded|command webshop 0 21 'make lint'"

check "the same sentence from a second terminal within seconds: logged as a repeat, said once" \
  table repeats "" \
  "true${tab}npm test failed|command webshop 1 31.4 'npm test'" \
  "false${tab}npm test failed${tab}repeat|command webshop 1 31.4 'npm test'" \
  "true${tab}Claude asks to use Write|hook webshop '$(ask s1 Write)'" \
  "false${tab}Claude needs your permission to use Write${tab}repeat|hook webshop '{\"hook_event_name\":\"Notification\",\"session_id\":\"s1\",\"notification_type\":\"permission_prompt\",\"message\":\"Claude needs your permission to use Write\"}'"

# --- Urgent first, and no faster --------------------------------------------------------------
long="this sentence goes on for a while, so that others can wait behind it while it is said"
start urgent "" --pace --verbose
(cd "$HOME" && "$quorl" say "$long")
waitUntil 10 grep -q '^start say' "$tmp/urgent.stdout" || true
command webshop 0 20 make
command api 1 20 'cargo test'
hook webshop "$(ask s1 Write)"
# The same words in the neutral voice, for their length (the old urgent voice, at 230 words
# a minute, took three quarters of it).
(cd "$HOME" && "$quorl" say "webshop's Claude asks to use Write.")
finish urgent
firstAfterTheCurrent() {
  diff <(printf '%s\n' "true${tab}$long" "true${tab}webshop's Claude asks to use Write" \
    "true${tab}make succeeded" "true${tab}api's cargo test failed" \
    "true${tab}webshop's Claude asks to use Write.") <(entries urgent) >&2 &&
    [[ $(sed -n 's/^end //p' "$tmp/urgent.stdout" | head -n 1) == "say: spoken" ]]
}
check "a permission request goes ahead of the routine sentences waiting, after the one being said" \
  firstAfterTheCurrent
noFaster() { # the urgent sentence lasts at least as long as the same words in the neutral voice
  local urgent neutral
  urgent=$(soxi -D "$tmp/urgent.wav/0002-claude.wav") || return 1
  neutral=$(soxi -D "$tmp/urgent.wav/0005-say.wav") || return 1
  awk -v u="$urgent" -v n="$neutral" 'BEGIN { exit !(u >= 0.9 * n) }'
}
check "the permission request is said no faster than the neutral voice" noFaster

start cutting $'[speak]\npermission_cuts_in = yes' --pace --verbose
(cd "$HOME" && "$quorl" say "$long")
waitUntil 10 grep -q '^start say' "$tmp/cutting.stdout" || true
command webshop 0 20 make
hook webshop "$(ask s1 Write)"
finish cutting
cutIn() {
  diff <(printf '%s\n' "false${tab}$long${tab}cut by a permission request" \
    "true${tab}Claude asks to use Write" "true${tab}make succeeded") \
    <(entries cutting) >&2
}
check "permission_cuts_in = yes: it cuts in on the routine sentence being said, logged with why" cutIn

# --- At most about 12 seconds, cut at a clause -------------------------------------------------
clause="the build of the web shop passed after the cache was warmed up again"
message=$clause
for i in 1 2 3 4 5 6; do message+=", then step $i of the long migration ran to its end without a hitch"; done
start long ""
hook webshop "{\"hook_event_name\":\"Notification\",\"message\":\"$message\"}"
finish long
cutAtAClause() {
  local text seconds
  text=$(jq -r 'select(.kind == "claude") | .text' "$(log long)")
  seconds=$(soxi -D "$tmp/long.wav/0001-claude.wav")
  [[ $text == "$clause, then step "*" hitch." ]] &&
    awk -v s="$seconds" 'BEGIN { exit !(s <= 13.5 && s >= 8) }'
}
check "a long message lasts at most about 12 seconds, cut where a clause ends" cutAtAClause

summary
