#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The recording hook of the coding agents' tests (Claude Code, Codex CLI, Gemini CLI),
# registered beside quorl's: keeps the payload the agent gives it as a file in
# DIR/payloads, then holds the agent until quorl's event for it has arrived (ten seconds at
# most): in the companion stand-in's record DIR/events, or, given a voice log and a count,
# once quorlvox's voice log holds that many lines.
# A `claude -p` run ends the hooks still running when it exits, some 15 ms after its last
# hook started; the hold keeps that race, which a slow build of quorl loses, out of what
# the tests compare.
# Usage (as a hook command): record_hook.sh DIR [VOICE_LOG COUNT]
set -u
dir=$1
voiceLog=${2:-}
count=${3:-0}
payload=$(mktemp "$dir/payloads/hook.XXXXXX")
cat >"$payload"
session=$(sed -n 's/.*"session_id":"\([^"]*\)".*/\1/p' "$payload")
name=$(sed -n 's/.*"hook_event_name":"\([^"]*\)".*/\1/p' "$payload")
arrived() {
  if [ -n "$voiceLog" ]; then
    [ -f "$voiceLog" ] && [ "$(wc -l <"$voiceLog")" -ge "$count" ]
  else
    grep -F "\"session_id\":\"$session\"" "$dir/events" 2>/dev/null |
      grep -qF "\"hook_event_name\":\"$name\""
  fi
}
tries=500
while [ "$tries" -gt 0 ]; do
  arrived && exit 0
  tries=$((tries - 1))
  sleep 0.02
done
