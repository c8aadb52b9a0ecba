#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end checks of what a coding agent needs from its listener, each rule a table of
# payloads in the agents' own shapes sent through the real quorl hook from git projects of
# the test's own, into quorlvox on a private session bus: questions and plans, notices by
# what they need, the newer Claude Code events, the gist of a final message, reading one out
# on request (and --skip and a permission request cutting it short), the hook line that
# trims the prompt and tool events, the agents' own programs as commands, and the words of
# the recap on unmute.
# usage: agents.sh PATH-TO-quorlvox PATH-TO-quorl PATH-TO-share/quorl
set -euo pipefail

usage="usage: agents.sh PATH-TO-quorlvox PATH-TO-quorl PATH-TO-share/quorl"
companion=$(realpath "${1:?$usage}")
quorl=$(realpath "${2:?$usage}")
share=$(realpath "${3:?$usage}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
companionSession
for project in webshop api docs; do mkdir -p "$HOME/src/$project/.git"; done
mkdir -p "$tmp/bin"
ln -s "$quorl" "$tmp/bin/quorl"
export PATH=$tmp/bin:$PATH
startBus "$tmp/bus"
tab=$'\t'

# shellcheck source=tables.sh
source "$(dirname "${BASH_SOURCE[0]}")/tables.sh"
control() { busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control "$@"; }
hook() { (cd "$HOME/src/$1" && quorl hook <<<"$2"); }
command() { (cd "$HOME/src/$1" && quorl command --status "$2" --seconds "$3" -- "$4"); }

# The payloads, as Claude Code 2.1.353, Codex CLI 0.177.3 and Gemini CLI 0.72.0 send them
# (members that carry nothing for the sentence left out).
claude='"transcript_path":"/home/me/.claude/projects/p/s.jsonl","permission_mode":"default","effort":{"level":"medium"}'
codex='"turn_id":"t1","transcript_path":"/home/me/.codex/sessions/r.jsonl","model":"gpt-5"'
gemini='"transcript_path":"/home/me/.gemini/tmp/p/chats/s.json","timestamp":"2026-12-21T07:03:41.473Z"'
question() { # SESSION HEADER
  printf '{"session_id":"%s",%s,"hook_event_name":"PermissionRequest","tool_name":"AskUserQuestion","tool_input":{"questions":[{"question":"Which database should the cache use?","header":"%s","options":[{"label":"Redis","description":"fast"},{"label":"SQLite","description":"simple"}],"multiSelect":false}]}}' "$1" "$claude" "$2"
}
plan() {
  printf '{"session_id":"%s",%s,"hook_event_name":"PermissionRequest","tool_name":"ExitPlanMode","tool_input":{}}' "$1" "$claude"
}
notice() { # SESSION TYPE MESSAGE
  printf '{"session_id":"%s",%s,"hook_event_name":"Notification","message":"%s","notification_type":"%s"}' "$1" "$claude" "$3" "$2"
}
claudeEvent() { # SESSION EVENT MEMBERS
  printf '{"session_id":"%s",%s,"hook_event_name":"%s",%s}' "$1" "$claude" "$2" "$3"
}
geminiAsk() { # SESSION DETAILS
  printf '{"session_id":"%s",%s,"hook_event_name":"Notification","notification_type":"ToolPermission","message":"Tool requires confirmation","details":%s}' "$1" "$gemini" "$2"
}

check "a question, a plan and an MCP server's request are said as what they ask, urgent; Codex's and Gemini's too" \
  table asks "" \
  "true${tab}Claude has a question: Database|hook webshop '$(question s1 Database)'" \
  "false${tab}Claude needs your permission${tab}repeat|hook webshop '$(notice s1 permission_prompt 'Claude needs your permission')'" \
  "true${tab}Claude's plan is ready|hook webshop '$(plan s2)'" \
  "true${tab}api: github asks for your input|hook api '$(claudeEvent s3 Elicitation '"mcp_server_name":"github","message":"Your login?","mode":"form","requested_schema":{"type":"object"}')'" \
  "false${tab}MCP server github requests your input${tab}repeat|hook api '$(notice s3 elicitation_dialog 'MCP server github requests your input')'" \
  "true${tab}api's Codex asks to use Bash|hook api '{\"session_id\":\"c1\",$codex,\"hook_event_name\":\"PermissionRequest\",\"permission_mode\":\"default\",\"tool_name\":\"Bash\",\"tool_input\":{\"command\":\"touch x\"}}'" \
  "true${tab}docs' Gemini asks to run git and grep|hook docs '$(geminiAsk g1 '{"type":"exec","title":"Confirm Shell Command","command":"git log | grep x","rootCommand":"git, grep"}')'" \
  "true${tab}Gemini has a question|hook docs '$(geminiAsk g2 '{"type":"ask_user","title":"Ask User"}')'" \
  "true${tab}Gemini's plan is ready|hook docs '$(geminiAsk g3 '{"type":"exit_plan_mode","title":"Plan Approval"}')'" \
  "true${tab}Gemini asks to use Create Issue|hook docs '$(geminiAsk g4 '{"type":"mcp","title":"Confirm MCP Tool: create_issue","serverName":"github","toolName":"create_issue","toolDisplayName":"Create Issue"}')'"

check "question_text = yes: the question itself" \
  table questionText $'[claude]\nquestion_text = yes' \
  "true${tab}Claude has a question: Which database should the cache use?|hook webshop '$(question s1 Database)'"

check "notices by what they need: those that wait urgent, those that do not logged as needs nothing, an unknown type said" \
  table notices "" \
  "true${tab}An agent needs your input|hook webshop '$(notice s1 agent_needs_input 'An agent needs your input')'" \
  "true${tab}Open the page to sign in|hook webshop '$(notice s2 elicitation_url_dialog 'Open the page to sign in')'" \
  "false${tab}Authentication successful${tab}needs nothing|hook webshop '$(notice s3 auth_success 'Authentication successful')'" \
  "false${tab}MCP server github: elicitation completed${tab}needs nothing|hook webshop '$(notice s3 elicitation_complete 'MCP server github: elicitation completed')'" \
  "false${tab}Response sent${tab}needs nothing|hook webshop '$(notice s3 elicitation_response 'Response sent')'" \
  "false${tab}Agent done${tab}needs nothing|hook webshop '$(notice s3 agent_completed 'Agent done')'" \
  "false${tab}Claude is waiting for your input${tab}needs nothing|hook webshop '$(notice s4 idle_prompt 'Claude is waiting for your input')'" \
  "true${tab}Something new|hook webshop '$(notice s5 something_new 'Something new')'"

check "the newer Claude Code events: off by default, each with its sentence once turned on" \
  table newer $'[claude]\nevents = Stop, TaskCompleted, TeammateIdle, PermissionDenied, ElicitationResult' \
  "true${tab}db helper completed a task: Write the migration|hook webshop '$(claudeEvent s1 TaskCompleted '"task_id":"3","task_subject":"Write the migration","task_description":"Add the column","teammate_name":"db_helper","team_name":"web"')'" \
  "true${tab}Claude's teammate researcher is idle|hook webshop '$(claudeEvent s1 TeammateIdle '"teammate_name":"researcher","team_name":"web"')'" \
  "true${tab}Claude's auto mode refused Bash|hook webshop '$(claudeEvent s1 PermissionDenied '"tool_name":"Bash","tool_input":{"command":"rm -rf build"},"tool_use_id":"t1","reason":"destructive"')'" \
  "true${tab}github has your answer|hook webshop '$(claudeEvent s1 ElicitationResult '"mcp_server_name":"github","action":"accept","content":{"login":"me"},"mode":"form"')'" \
  "-|hook webshop '$(claudeEvent s1 Elicitation '"mcp_server_name":"github"')'"

finalStop() { # SESSION MESSAGE
  printf '{"session_id":"%s",%s,"hook_event_name":"Stop","stop_hook_active":false,"last_assistant_message":"%s"}' "$1" "$claude" "$2"
}
check "summary = yes: after done, the sentence of the final message that carries the outcome" \
  table gist $'[claude]\nsummary = yes' \
  "true${tab}Claude is done. Fixed the race in checkout.ts.|hook webshop '$(finalStop s1 "I will summarize what I did.\\n\\n## Summary\\n\\n- Fixed the race in \`src/cart/checkout.ts\`.\\n- Added a test.")'" \
  "true${tab}api's Codex is done. Updated app.py to check the config.|hook api '{\"session_id\":\"c1\",$codex,\"hook_event_name\":\"Stop\",\"last_assistant_message\":\"**Summary**\\n- Updated \`src/app.py\` to check the config.\\n\\n**Testing**\\n- \`pytest\` (12 passed)\"}'" \
  "true${tab}docs' Gemini is done. All tests passed.|hook docs '{\"session_id\":\"g1\",$gemini,\"hook_event_name\":\"AfterAgent\",\"prompt\":\"run the tests\",\"prompt_response\":\"I will now run the tests.\\n\\nAll tests passed.\",\"stop_hook_active\":false}'" \
  "true${tab}webshop's Claude is done|hook webshop '$(finalStop s2 "\`\`\`sh\\nmake\\nmake test\\nmake install\\n\`\`\`")'"

# --- Reading the last final message out ----------------------------------------------------------
message='## What changed\n\n- The cart reserves an item once, in `src/cart/checkout.ts`.\n- A test covers two buyers at once.\n\n```ts\nreserve(item);\n```\n\nThe secret word is marmalade, and the build passes.'
start reading "" --verbose
noneYet() {
  local out
  out=$("$companion" --read-last 2>&1) && return 1
  [[ $out == "quorlvox: no final message of a coding agent to read yet" ]]
}
check "--read-last with no final message yet: status 1, and says so" noneYet
hook webshop "$(finalStop s1 "$message")"
hook api "$(finalStop s2 'Done.')"
settle
check "--read-last webshop: reads that project's last final message" "$companion" --read-last webshop
waitUntil 30 grep -qF "\"text\":\"webshop: Claude's last message\"" "$(log reading)" || true
unknownProject() {
  local out
  out=$("$companion" --read-last shop 2>&1) && return 1
  [[ $out == "quorlvox: no final message of a coding agent in shop yet" ]]
}
check "--read-last of a project without one: status 1, and says so" unknownProject
mutedRead() {
  local out status=0
  "$companion" --mute >/dev/null
  out=$("$companion" --read-last webshop 2>&1) || status=$?
  "$companion" --unmute >/dev/null
  ((status == 1)) && [[ $out == "quorlvox: it is muted (quorlvox --unmute first)" ]]
}
check "--read-last while muted: refused, status 1" mutedRead
finish reading
readInFull() {
  local entry seconds
  entry=$(jq -c 'select(.kind == "read")' "$(log reading)")
  [[ $(jq -r '"\(.text)|\(.spoken)|\(.agent)|\(.project)"' <<<"$entry") == "webshop: Claude's last message|true|claude|webshop" ]] || return 1
  grep -qF 'start read: webshop: Claude'"'"'s last message. What changed. The cart reserves an item once, in checkout.ts. A test covers two buyers at once. The secret word is marmalade, and the build passes.' "$tmp/reading.stdout" || return 1
  # Said in full, not in 12 seconds; kept out of the voice log.
  seconds=$(soxi -D "$(ls "$tmp"/reading.wav/*-read.wav)")
  ! grep -q marmalade "$(log reading)" && awk -v s="$seconds" 'BEGIN { exit !(s > 6) }'
}
check "the reading says the whole message without code and marks; the voice log keeps its lead alone" readInFull

long='This line goes on and on, so that the reading lasts while the others act on it.'
for i in 1 2 3 4 5 6 7 8 9; do long+=" Step $i of the migration ran to its end without a hitch."; done
start cut "" --pace --verbose
hook webshop "$(finalStop s1 "$long")"
settle
"$companion" --read-last >/dev/null
waitUntil 10 grep -q '^start read' "$tmp/cut.stdout" || true
"$companion" --skip
waitUntil 10 grep -q '"reason":"skipped"' "$(log cut)" || true
"$companion" --read-last >/dev/null
waitUntil 10 test "$(grep -c '^start read' "$tmp/cut.stdout")" -ge 2 || true
hook webshop "$(question s2 Database)"
finish cut
cutShort() {
  diff <(printf '%s\n' "false${tab}webshop: Claude's last message${tab}skipped" \
    "false${tab}webshop: Claude's last message${tab}cut by a permission request" \
    "true${tab}Claude has a question: Database") <(entries cut arrival | grep -v 'Claude is done') >&2
}
check "--skip ends a reading, and a permission request cuts in on one" cutShort

# --- The hook line that trims the prompt and tool events --------------------------------------
# The command the plugin runs for EVENT, from its hooks file.
hookCommand() { jq -r --arg e "$2" '.hooks[$e][0].hooks[0].command' "$share/$1"; }
start trimmed "" --chatty
dbus-monitor --session "type='signal',interface='ai.quenlow.quorlvox'" >"$tmp/monitor" 2>&1 &
monitor=$!
started+=("$monitor")
waitUntil 10 grep -q NameAcquired "$tmp/monitor" || true
secret='{"command":"echo the-secret-token","description":"Print the token"}'
pre="{\"session_id\":\"3f2b-aa\",$claude,\"cwd\":\"$HOME/src/webshop\",\"hook_event_name\":\"PreToolUse\",\"tool_name\":\"Bash\",\"tool_input\":$secret,\"tool_use_id\":\"toolu_1\"}"
(cd "$HOME/src/webshop" && sh -c "$(hookCommand claude-code/hooks/hooks.json PreToolUse)" <<<"$pre")
(cd "$HOME/src/webshop" && sh -c "$(hookCommand claude-code/hooks/hooks.json UserPromptSubmit)" \
  <<<"{\"session_id\":\"3f2b-aa\",$claude,\"hook_event_name\":\"UserPromptSubmit\",\"prompt\":\"the-secret-prompt\"}")
(cd "$HOME/src/webshop" && sh -c "$(hookCommand claude-code/hooks/hooks.json PostToolUse)" <<<'not json at all')
(cd "$HOME/src/docs" && sh -c "$(hookCommand gemini/hooks/hooks.json BeforeTool)" \
  <<<"{\"session_id\":\"g-1\",$gemini,\"cwd\":\"$HOME/src/docs\",\"hook_event_name\":\"BeforeTool\",\"tool_name\":\"run_shell_command\",\"tool_input\":$secret}")
(cd "$HOME/src/api" && sh -c "$(hookCommand codex/hooks.json PreToolUse)" \
  <<<"{\"session_id\":\"c-1\",\"turn_id\":\"t-1\",\"cwd\":\"$HOME/src/api\",\"hook_event_name\":\"PreToolUse\",\"model\":\"gpt-5\",\"tool_name\":\"Bash\",\"tool_input\":$secret}")
waitUntil 20 test "$(grep -c 'string "{' "$tmp/monitor")" -ge 4 || true
finish trimmed
kill "$monitor"
trimmedOnTheBus() {
  [[ $(grep -c '"hook":{' "$tmp/monitor") -eq 4 ]] &&
    ! grep -q 'the-secret\|"tool_input"\|"prompt"\|"transcript_path"' "$tmp/monitor" &&
    diff <(printf '%s\n' "true${tab}Claude uses Bash" "true${tab}Claude is on it" \
      "true${tab}docs' Gemini uses Shell" "true${tab}api's Codex uses Bash") <(entries trimmed arrival) >&2
}
check "the trimmed hook line: session, event, tool and folder on the bus, never a prompt or a tool's input" \
  trimmedOnTheBus

# --- The agents' own programs, and the recap on unmute --------------------------------------
check "the coding agents' own programs are never spoken as finished commands" \
  table programs "" \
  "-|command webshop 0 109 codex" \
  "-|command webshop 0 300 'gemini --yolo'" \
  "-|command webshop 0 300 'aider --model x'" \
  "-|command webshop 0 300 opencode" \
  "-|command webshop 0 300 'goose session'" \
  "-|command webshop 0 300 cursor-agent" \
  "true${tab}make succeeded|command webshop 0 20 make"

start recap ""
"$companion" --mute >/dev/null
hook webshop "{\"session_id\":\"c1\",$codex,\"hook_event_name\":\"Stop\",\"last_assistant_message\":\"Done.\"}"
hook webshop "{\"session_id\":\"g1\",$gemini,\"hook_event_name\":\"AfterAgent\",\"prompt\":\"p\",\"prompt_response\":\"Done.\"}"
command webshop 2 60 'make build'
settle
"$companion" --unmute >/dev/null
finish recap
recapWords() {
  jq -r 'select(.kind == "recap") | .text' "$(log recap)" |
    grep -qxF "make build failed after 1 minute; Codex and Gemini are done"
}
check "the recap on unmute names each agent and says what failed" recapWords

summary
