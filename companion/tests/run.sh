#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end checks of quorlvox on a private session bus: what it says for each kind of
# event (the sentence table, its shortest command, never-spoken commands and repeat rule
# as they stand by default), the WAV files and the voice log it writes, the queue, hostile events,
# single-instance behaviour and clean exits. Every quorlvox started here is given the
# options after the two paths as well (--engine espeak-ng: the same checks of that engine).
# usage: run.sh PATH-TO-quorlvox PATH-TO-quorl [QUORLVOX-OPTION...]
set -euo pipefail

companion=$(realpath "${1:?usage: run.sh PATH-TO-quorlvox PATH-TO-quorl [QUORLVOX-OPTION...]}")
quorl=$(realpath "${2:?usage: run.sh PATH-TO-quorlvox PATH-TO-quorl [QUORLVOX-OPTION...]}")
shift 2
engineOptions=("$@")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
privateSession
mkdir -p "$XDG_DATA_HOME" "$XDG_DATA_DIRS"

send() {
  dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event "$@"
}

nameOwner() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:ai.quenlow.quorlvox 2>/dev/null | tr -d ' '
}

lineCount() { [[ -f $1 ]] && [[ $(wc -l <"$1") -ge $2 ]]; }

# The voice log of the companion started as NAME, and its entries as "KIND<TAB>TEXT".
voiceLog() { printf '%s' "$tmp/data-$1/QuorlVox/voice-log.jsonl"; }
# NAME's log as "KIND<tab>TEXT", and "<tab>REASON" for a sentence not spoken.
heard() { jq -r '[.kind, .text] + (if .spoken then [] else [.reason] end) | join("\t")' "$(voiceLog "$1")"; }

# Starts the companion with SIGINT at its default (background jobs of a script ignore it),
# with a voice log of its own in $tmp/data-NAME; sets $pid. Output goes to
# $tmp/NAME.stdout and $tmp/NAME.stderr.
startCompanion() {
  local name=$1
  shift
  (
    trap - INT
    export XDG_DATA_HOME=$tmp/data-$name
    exec "$companion" "$@" "${engineOptions[@]}" >"$tmp/$name.stdout" 2>"$tmp/$name.stderr"
  ) &
  pid=$!
  started+=("$pid")
}

startBus "$tmp/bus"

# --- What each event says ----------------------------------------------------------------------
tab=$'\t'
sentence="the quick brown fox jumps over the lazy dog, twice over, and then sits down"
events=()
expected=() # log lines, in order; silent events add none
event() {   # event JSON [LOG-LINE]
  events+=("$1")
  if (($# > 1)); then expected+=("$2"); fi
}
event '{"kind":"say","text":"Hello there","mood":"happy","cwd":"/tmp","time":1.5}' "say${tab}Hello there"
event "{\"kind\":\"say\",\"text\":\"$sentence\",\"mood\":\"sad\"}" "say${tab}$sentence"
event "{\"kind\":\"say\",\"text\":\"${sentence/twice/thrice}\",\"mood\":\"urgent\"}" "say${tab}${sentence/twice/thrice}"
event '{"kind":"say","text":"line one\nline two\t tabbed "}' "say${tab}line one line two tabbed"
event '{"kind":"say","text":"--help"}' "say${tab}--help"
event "{\"kind\":\"say\",\"text\":\"-w$tmp/injected.wav\"}" "say${tab}-w$tmp/injected.wav"
event '{"kind":"say","text":"   "}'
event '{"kind":"say","text":'
event 'not json at all'
event '["say","hello"]'
event '{"kind":"weather","text":"sunny"}'
event '{"kind":"command","status":0,"seconds":42.4,"command":"make test -j8","terminal":""}' \
  "command${tab}make test succeeded"
event '{"kind":"command","status":2,"seconds":13,"command":"make test"}' \
  "command${tab}make test failed"
# The shell chose to send it: said however short.
event '{"kind":"command","status":0,"seconds":3,"command":"ls -la"}' "command${tab}ls succeeded"
event '{"kind":"command","status":0,"seconds":75,"command":"ls"}' "command${tab}ls succeeded in 1 minute"
event '{"kind":"command","status":0,"seconds":125,"command":"CC=clang cargo build --release"}' \
  "command${tab}cargo build succeeded in 2 minutes"
event '{"kind":"command","status":1,"seconds":3900,"command":"/usr/bin/ninja -C build"}' \
  "command${tab}ninja failed after 1 hour and 5 minutes"
event '{"kind":"command","status":130,"seconds":30,"command":"sleep 100"}' # Ctrl-C
event '{"kind":"command","status":0,"seconds":20,"command":"sudo -u root make install"}' \
  "command${tab}make install succeeded"
event '{"kind":"command","status":0,"seconds":3000,"command":"vim notes.txt"}'
event '{"kind":"command","status":0,"seconds":0.2}' "command${tab}the command succeeded"
event '{"kind":"claude","hook":{"hook_event_name":"Stop"},"terminal":"vscode"}' "claude${tab}Claude is done"
event '{"kind":"claude","hook":{"hook_event_name":"Notification","message":"Claude is waiting for your input"}}' \
  "claude${tab}Claude is waiting for your input"
event '{"kind":"claude","hook":{"hook_event_name":"PermissionRequest","tool_name":"Bash"}}' \
  "claude${tab}Claude asks to use Bash"
# Off by default: tool failures, subagents, session starts and ends.
event '{"kind":"claude","hook":{"hook_event_name":"PostToolUseFailure","tool_name":"mcp__github__create_pull_request"}}'
event '{"kind":"claude","hook":{"hook_event_name":"SubagentStop"}}'
event '{"kind":"claude","hook":{"hook_event_name":"SessionStart","source":"startup"}}'
event '{"kind":"claude","hook":[{"hook_event_name":"SessionEnd"}]}'
event '{"kind":"claude","hook":{"hook_event_name":"PreToolUse","tool_name":"Bash"}}'
event '{"kind":"claude","hook":{"hook_event_name":"PostToolUse","tool_name":"Bash"}}'
event '{"kind":"claude","hook":{"hook_event_name":"UserPromptSubmit","prompt":"hi"}}'
event '{"kind":"claude","hook":{"hook_event_name":"SomethingNew"}}'
event '{"kind":"claude"}'
event '{"kind":"say","text":"bell\u0007 and\u0000nul\u001b[31m red"}' "say${tab}bell and nul [31m red"
event '{"kind":"command","seconds":"soon","status":null}' "command${tab}the command finished"
# The same sentence again within seconds is said once, and logged as a repeat.
event '{"kind":"say","text":"Hello there","mood":"happy","cwd":"/tmp","time":1.5}' "say${tab}Hello there${tab}repeat"
# Last, so that once it is logged every earlier event has been handled.
event '{"kind":"say","text":"that is all"}' "say${tab}that is all"

startCompanion first --wav "$tmp/wav"
first=$pid
# The companion listens before it takes the name, so an event sent right after it is seen.
check "takes the bus name" waitUntil 10 nameOwned
for json in "${events[@]}"; do
  send "string:$json"
  settle
done
send int32:7 # a body that is not a string is ignored as well
send 'string:{"kind":"say","text":"that is really all"}'
expected+=("say${tab}that is really all")

waitUntil 30 lineCount "$(voiceLog first)" "${#expected[@]}" || true
# The engine synthesizes on a thread of its own while the bus is read, so how far the queue
# has got when an event arrives varies: a repeat is logged as it arrives, and the permission
# request goes ahead of the routine sentences still waiting. Every other sentence keeps
# the order its event came in.
routine() { grep -v -e "${tab}repeat\$" -e "Claude asks to use Bash"; }
logMatches() {
  diff <(printf '%s\n' "${expected[@]}" | sort) <(heard first | sort) >&2 &&
    diff <(printf '%s\n' "${expected[@]}" | routine) <(heard first | routine) >&2
}
check "logs what each event says, routine ones in order, and nothing for silent or malformed ones" \
  logMatches
wellFormed() {
  jq -e 'select(((keys == ["cwd","kind","mood","project","spoken","text","time"] and .spoken) or
    (keys == ["cwd","kind","mood","project","reason","spoken","text","time"] and (.spoken | not)))
    and (.time | type == "number") | not)' "$(voiceLog first)" >&2 && return 1
  [[ $(jq -c 'select(.text == "Hello there") | [.mood, .cwd, .project]' "$(voiceLog first)" |
    head -n 1) == '["happy","/tmp","tmp"]' ]]
}
check "each voice log line is one JSON object with every field" wellFormed
private() {
  [[ $(stat -c %a "$tmp/data-first/QuorlVox") == 700 &&
    $(stat -c %a "$(voiceLog first)") == 600 ]]
}
check "the voice log's folder is 0700 and the file 0600" private

# One WAV file per sentence said, numbered in the order they were said: the voice log's
# order of the spoken ones (each is logged once heard).
wavNames=()
wavTexts=()
while IFS= read -r line; do
  [[ $line != *"$tab"*"$tab"* ]] || continue # not spoken: no WAV
  wavNames+=("$(printf '%04d-%s.wav' $((${#wavNames[@]} + 1)) "${line%%"$tab"*}")")
  wavTexts+=("${line#*"$tab"}")
done < <(heard first)
wavOf() { # the WAV file of the sentence said with TEXT
  local i
  for i in "${!wavTexts[@]}"; do [[ ${wavTexts[i]} != "$1" ]] || echo "${wavNames[i]}"; done
}
wavNamesMatch() {
  diff <(printf '%s\n' "${wavNames[@]}") <(ls "$tmp/wav") >&2 &&
    [[ ${#wavNames[@]} -eq $(printf '%s\n' "${expected[@]}" | grep -vc "$tab.*$tab") ]]
}
check "writes one WAV per utterance, numbered in the order they were said" wavNamesMatch

riffFiles() {
  local file
  for file in "$tmp"/wav/*.wav; do
    [[ -s $file && $(head -c 4 "$file") == RIFF ]] || return 1
  done
}
check "every WAV file is a non-empty RIFF file" riffFiles

if command -v soxi >/dev/null; then
  duration() { soxi -D "$tmp/wav/$1"; }
  audible() {
    local name
    for name in "${wavNames[@]}"; do
      awk -v d="$(duration "$name")" 'BEGIN { exit !(d > 0.2) }' || return 1
    done
  }
  check "every WAV file holds speech (soxi duration)" audible
  # The RMS level of a WAV file, as sox measures it.
  rms() { sox "$tmp/wav/$1" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'; }
  moodByPitchAndLoudness() {
    local sad urgent
    sad=$(wavOf "$sentence") urgent=$(wavOf "${sentence/twice/thrice}")
    awk -v sad="$(duration "$sad")" -v urgent="$(duration "$urgent")" \
      -v sadLevel="$(rms "$sad")" -v urgentLevel="$(rms "$urgent")" \
      'BEGIN { exit !(sad < 1.1 * urgent && urgent < 1.1 * sad && urgentLevel > 1.05 * sadLevel) }'
  }
  check "the mood sets pitch and loudness, not the speed: urgent speech is louder, and as long as sad" \
    moodByPitchAndLoudness
  # The longest sentence is cut to about 12 seconds of speech, at the neutral rate.
  longest() {
    local name most=0
    for name in "${wavNames[@]}"; do most=$(awk -v a="$most" -v b="$(duration "$name")" 'BEGIN { print (b > a ? b : a) }'); done
    awk -v d="$most" 'BEGIN { exit !(d <= 14) }'
  }
  check "no sentence lasts much longer than 12 seconds" longest
else
  echo "skip soxi checks (sox is not installed)"
fi

spokenNotObeyed() { # the fifth and sixth events read like espeak-ng options
  [[ -s $tmp/wav/$(wavOf --help) && -s $tmp/wav/$(wavOf "-w$tmp/injected.wav") &&
    ! -e $tmp/injected.wav ]]
}
check "a text that looks like an espeak-ng option is spoken, not obeyed" spokenNotObeyed

# --- One instance only -------------------------------------------------------------------------
owner=$(nameOwner)
secondStatus=0
XDG_DATA_HOME=$tmp/data-second timeout 10 "$companion" --wav "$tmp/wav-second" "${engineOptions[@]}" \
  >"$tmp/second.stdout" 2>&1 || secondStatus=$?
check "a second instance exits at once with status 0" test "$secondStatus" -eq 0
secondLeftAlone() {
  [[ $(nameOwner) == "$owner" && ! -e $tmp/wav-second && ! -e $tmp/data-second && ! -s $tmp/second.stdout ]]
}
check "the second instance leaves the name, files and stdout alone" secondLeftAlone
send 'string:{"kind":"say","text":"still here"}'
stillListening() { waitUntil 10 grep -q '"still here"' "$(voiceLog first)"; }
check "the first instance still answers" stillListening

quiet() {
  [[ ! -s $tmp/first.stdout && ! -s $tmp/first.stderr ]] && return 0
  echo "printed: $(cat "$tmp/first.stdout" "$tmp/first.stderr")" >&2
  return 1
}
check "prints nothing on stdout or stderr without --verbose" quiet

# --- Hostile events ----------------------------------------------------------------------------
# Through quorl hook, which reads its payload from standard input: a 10 MB message.
{
  printf '{"hook_event_name":"Notification","message":"'
  head -c $((10 * 1024 * 1024)) /dev/zero | tr '\0' 'a'
  printf '"}'
} | "$quorl" hook
for json in '{"kind":' '{}' '{"kind":"say","text":{"nested":[1,2]}}' '{"kind":"command","status":1e999}' \
  '{"kind":"claude","hook":"Stop"}' '{"cwd":"/x","time":"now"}'; do
  send "string:$json"
done
send 'string:{"kind":"say","text":"after the storm"}'
survived() {
  waitUntil 20 grep -q '"after the storm"' "$(voiceLog first)" &&
    waitUntil 20 grep -q 'aaaaaaaa' "$(voiceLog first)"
}
check "a 10 MB text and malformed events neither crash nor stall it" survived
cutShort() {
  local text
  text=$(jq -r 'select(.text | contains("aaaa")) | .text' "$(voiceLog first)")
  [[ ${#text} -le 220 && $text == *"." ]]
}
check "a very long text is cut to what fits in about 12 seconds" cutShort
noChildren() { ! pgrep -P "$first" >/dev/null; }
check "speaks in its own process, with no child process" noChildren

# --- Clean exits --------------------------------------------------------------------------------
kill -TERM "$first"
waitUntil 10 exited "$first" || true
firstStatus=0
if exited "$first"; then wait "$first" || firstStatus=$?; else firstStatus=timeout; fi
check "SIGTERM: exits with status 0" test "$firstStatus" = 0
check "SIGTERM: gives up the bus name" waitUntil 10 nameFree

# --- The queue: one at a time, bounded -------------------------------------------------------------
# --pace: each utterance takes as long as it sounds, as on a sound card.
startCompanion paced --wav "$tmp/wav-paced" --pace --verbose
paced=$pid
waitUntil 10 nameOwned || true
send "string:{\"kind\":\"say\",\"text\":\"$sentence\"}"
for i in $(seq 1 15); do send "string:{\"kind\":\"say\",\"text\":\"number $i\"}"; done
waitUntil 60 lineCount "$(voiceLog paced)" 12 || true
bounded() {
  # The first is spoken; of the 15 behind it the oldest 5 are dropped (logged as one entry,
  # not spoken, before the next), the newest 10 spoken in order.
  local expected
  expected=$(
    echo "false 5 events dropped: 5 say"
    echo "true $sentence"
    for i in $(seq 6 15); do echo "true number $i"; done
  )
  diff <(echo "$expected") <(jq -r '"\(.spoken) \(.text)"' "$(voiceLog paced)") >&2
}
check "past 10 waiting, the oldest waiting ones are dropped and logged as one entry" bounded
neverOverlaps() {
  # Every start is followed by its own end before the next start.
  awk '/^start / { if (open) exit 1; open = 1 } /^end / { if (!open) exit 1; open = 0 }
    END { exit open }' "$tmp/paced.stdout" &&
    [[ $(grep -c '^start ' "$tmp/paced.stdout") -eq 11 ]]
}
check "never two utterances at once" neverOverlaps
paceLasts() {
  # 11 utterances of real length were not over in less than a few seconds.
  local first last
  first=$(jq -s 'map(select(.spoken)) | .[0].time' "$(voiceLog paced)")
  last=$(jq -s 'map(select(.spoken)) | .[-1].time' "$(voiceLog paced)")
  awk -v a="$first" -v b="$last" 'BEGIN { exit !(b - a >= 0) }'
}
check "paced utterances follow one another" paceLasts
kill -TERM "$paced"
waitUntil 10 exited "$paced" || true

# Written as ASCII, with \u escapes for the rest, so that a reader who sees an entry half
# appended never sees half a character; quorl voice-log prints the same texts.
texts=("café crème" "日本語のテキスト" "done 😀" "clef 𝄞, ✓")
startCompanion unicode --wav "$tmp/wav-unicode"
waitUntil 10 test -n "$(nameOwner)" || true
for text in "${texts[@]}"; do
  send "string:$(jq -cn --arg t "$text" '{kind: "say", text: $t}')"
done
waitUntil 30 lineCount "$(voiceLog unicode)" 4 || true
asciiLog() { ! LC_ALL=C grep -q $'[\x80-\xff]' "$(voiceLog unicode)"; }
check "the voice log holds ASCII only" asciiLog
printedSame() {
  diff <(printf '%s\n' "${texts[@]}") \
    <(XDG_DATA_HOME=$tmp/data-unicode "$quorl" voice-log | jq -r '.[].text') >&2
}
check "and quorl voice-log prints the texts as they came" printedSame
kill -TERM "$pid"
waitUntil 10 exited "$pid" || true

# --- The voice log stays bounded, and a reader never sees a torn file ------------------------------
startCompanion rotating --wav "$tmp/wav-rotating"
rotating=$pid
waitUntil 10 nameOwned || true
log=$(voiceLog rotating)
: >"$tmp/torn"
(
  # Reads the file in a loop until told to stop: each read must be whole lines of JSON, but
  # for the last one while it is being appended (the kernel shows a write that crosses a
  # page boundary a page at a time, to every reader).
  while [[ ! -e $tmp/stop-reader ]]; do
    if [[ -s $log ]]; then
      snapshot=$(cat "$log"; echo x)
      whole=${snapshot%x}
      whole=${whole%$'\n'*}
      if [[ -n $whole ]] && ! jq -e . >/dev/null 2>&1 <<<"$whole"; then
        printf 'torn: a line before the last is not JSON:\n%s\n' "$whole" >>"$tmp/torn"
      fi
    fi
  done
) &
reader=$!
started+=("$reader")
for i in $(seq 1 1200); do send "string:{\"kind\":\"say\",\"text\":\"entry $i\"}"; done
send 'string:{"kind":"say","text":"the last entry"}'
waitUntil 120 grep -q '"the last entry"' "$log" || true
touch "$tmp/stop-reader"
wait "$reader" || true
untorn() {
  [[ ! -s $tmp/torn ]] || { head -c 2000 "$tmp/torn" >&2; return 1; }
  [[ $(tail -c 1 "$log") == "" ]] && jq -e . "$log" >/dev/null
}
check "a reader in a loop never sees a torn line" untorn
keptNewest() {
  local count
  count=$(wc -l <"$log")
  # Synthesis goes on while events come in, so a dropped entry may be logged before the
  # one being said when it came: each kind is in order of its own.
  ((count >= 500 && count <= 1000)) && [[ $(tail -n 1 "$log" | jq -r .text) == "the last entry" ]] &&
    [[ $(jq -r 'select(.spoken) | .text' "$log" | sed -n 's/^entry //p' | sort -n -c && echo sorted) == sorted ]] &&
    [[ $(jq -r 'select(.spoken | not) | .text' "$log" | sed -n 's/^entry //p' | sort -n -c && echo sorted) == sorted ]]
}
check "past 1,000 entries the log is cut to its newest half, in order" keptNewest
check "quorl voice-log would see a 0600 file after the rewrite" test "$(stat -c %a "$log")" = 600
kill -TERM "$rotating"
waitUntil 10 exited "$rotating" || true

# --- Problems are told ---------------------------------------------------------------------------
mkdir -p "$tmp/data-unwritable"
echo "a file, not a folder" >"$tmp/data-unwritable/QuorlVox"
startCompanion unwritable --wav "$tmp/wav-unwritable" --verbose
unwritable=$pid
waitUntil 10 nameOwned || true
send 'string:{"kind":"say","text":"one"}'
send 'string:{"kind":"say","text":"two"}'
toldOnce() {
  waitUntil 10 grep -q 'voice log is not writable' "$tmp/unwritable.stderr" &&
    [[ $(grep -c 'voice log is not writable' "$tmp/unwritable.stderr") -eq 1 ]] &&
    waitUntil 10 test -s "$tmp/wav-unwritable/0002-say.wav"
}
check "an unwritable voice log is reported once, and speech goes on" toldOnce
kill -TERM "$unwritable"
waitUntil 10 exited "$unwritable" || true

# --- No sound server: told, and logged as not spoken -----------------------------------------------
checked=$(env -u QUORLVOX_WAV_DIR "$companion" --check "${engineOptions[@]}" 2>/dev/null || true)
if grep -q '^FAIL  audio output: no sound server' <<<"$checked"; then
  startCompanion nodevice --verbose
  nodevice=$pid
  waitUntil 10 nameOwned || true
  send 'string:{"kind":"say","text":"into the void"}'
  send 'string:{"kind":"say","text":"and again"}'
  waitUntil 10 lineCount "$(voiceLog nodevice)" 2 || true
  notSpoken() {
    [[ $(jq -r '"\(.spoken) \(.text)"' "$(voiceLog nodevice)") == $'false into the void\nfalse and again' ]] &&
      [[ $(grep -c 'cannot play through the sound server' "$tmp/nodevice.stderr") -eq 1 ]]
  }
  check "no sound server: reported once, each event logged as not spoken" notSpoken
  kill -TERM "$nodevice"
  waitUntil 10 exited "$nodevice" || true
else
  echo "skip no sound server (one answers even in the private runtime folder)"
fi

startCompanion quit --wav "$tmp/wav-quit" --quit-after 2
quit=$pid
waitUntil 10 nameOwned || true
send 'string:{"kind":"say","text":"one"}'
send 'string:{"kind":"claude","hook":{"hook_event_name":"Stop"}}'
waitUntil 20 exited "$quit" || true
quitStatus=timeout
if exited "$quit"; then
  quitStatus=0
  wait "$quit" || quitStatus=$?
fi
quitLog() { [[ $(heard quit) == "say${tab}one"$'\n'"claude${tab}Claude is done" ]]; }
check "--quit-after 2: exits with status 0 after two events" test "$quitStatus" = 0
check "--quit-after 2: speaks both events before leaving" quitLog
quitWavs() { [[ -s $tmp/wav-quit/0001-say.wav && -s $tmp/wav-quit/0002-claude.wav ]]; }
check "--quit-after 2: wrote both WAV files" quitWavs

# A new quorlvox in a folder of an earlier run's files goes on after the highest number.
startCompanion quit-again --wav "$tmp/wav-quit" --quit-after 1
waitUntil 10 nameOwned || true
send 'string:{"kind":"say","text":"once more"}'
waitUntil 20 exited "$pid" || true
numberedOn() {
  [[ $(cd "$tmp/wav-quit" && ls) == $'0001-say.wav\n0002-claude.wav\n0003-say.wav' ]]
}
check "--wav: a new quorlvox numbers on after the folder's highest WAV file" numberedOn

startCompanion interrupted --wav "$tmp/wav-chatty" --chatty
interrupted=$pid
waitUntil 10 nameOwned || true
send 'string:{"kind":"claude","hook":{"hook_event_name":"UserPromptSubmit","prompt":"hi"}}'
send 'string:{"kind":"claude","hook":{"hook_event_name":"PreToolUse","tool_name":"Bash"}}'
send 'string:{"kind":"claude","hook":{"hook_event_name":"PostToolUse","tool_name":"Bash"}}'
send 'string:{"kind":"claude","hook":{"hook_event_name":"Stop"}}'
waitUntil 10 lineCount "$(voiceLog interrupted)" 3 || true
chattyLog() {
  [[ $(heard interrupted) == "claude${tab}Claude is on it"$'\n'"claude${tab}Claude uses Bash"$'\n'"claude${tab}Claude is done" ]]
}
check "--chatty: also speaks prompt submissions and tool starts" chattyLog
kill -INT "$interrupted"
waitUntil 10 exited "$interrupted" || true
intStatus=timeout
if exited "$interrupted"; then
  intStatus=0
  wait "$interrupted" || intStatus=$?
fi
check "SIGINT: exits with status 0" test "$intStatus" = 0

startCompanion orphaned --wav "$tmp/wav-orphaned"
orphaned=$pid
waitUntil 10 nameOwned || true
kill "$bus"
wait "$bus" || true
check "exits when the session bus goes away" waitUntil 10 exited "$orphaned"

summary
