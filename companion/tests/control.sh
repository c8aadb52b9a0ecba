#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end checks of what a person or a script tells quorlvox, on a private session bus:
# each key of the settings file (through the real file, at start and on SIGHUP), the
# messages for bad lines, desktop notifications (against a stand-in notification server),
# the control methods (with busctl and with the quorlvox --mute... forms), and instances
# that race for the bus name.
# usage: control.sh PATH-TO-quorlvox PATH-TO-notification_stand_in
set -euo pipefail

companion=$(realpath "${1:?usage: control.sh PATH-TO-quorlvox PATH-TO-notification_stand_in}")
standIn=$(realpath "${2:?usage: control.sh PATH-TO-quorlvox PATH-TO-notification_stand_in}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
companionSession

send() { dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event "string:$1"; }
say() { send "{\"kind\":\"say\",\"text\":\"$1\"}"; }
control() { busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control "$@"; }

# Starts quorlvox as NAME with the settings file's text (empty: no file), writing WAV files
# to $tmp/NAME.wav/ and its voice log to $tmp/NAME.data/; sets $pid once it owns the name.
# Its output goes to $tmp/NAME.stdout and $tmp/NAME.stderr.
start() {
  local name=$1 text=$2
  shift 2
  if [[ -n $text ]]; then printf '%s\n' "$text" >"$settings"; else rm -f "$settings"; fi
  (
    trap - INT
    export XDG_DATA_HOME=$tmp/$name.data
    exec "$companion" --verbose "$@" >"$tmp/$name.stdout" 2>"$tmp/$name.stderr"
  ) &
  pid=$!
  started+=("$pid")
  waitUntil 10 nameOwned
}
log() { printf '%s' "$tmp/$1.data/QuorlVox/voice-log.jsonl"; }
# The control object's property NAME, as busctl prints it ('s "flite"').
property() { busctl --user get-property ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control "$1"; }
# Waits until NAME's voice log has an entry with TEXT.
logged() { waitUntil 20 grep -qF "\"text\":\"$2\"" "$(log "$1")" 2>/dev/null; }
# Ends NAME's quorlvox through its control object and waits until it has gone.
stop() {
  control Quit >/dev/null 2>&1 || true
  waitUntil 10 exited "$pid" || kill "$pid"
  wait "$pid" 2>/dev/null || true
  exited "$pid" && forget "$pid"
  waitUntil 10 nameFree || true
}
# Speaks TEXT... one after the other, then a last sentence, so that once that one is
# logged everything before it was handled; then ends.
speakAndStop() {
  local name=$1 text
  shift
  for text in "$@"; do send "$text"; done
  say "that was $name"
  logged "$name" "that was $name" || true
  stop
}
# NAME's log entries as "SPOKEN TEXT", without the last sentence.
heard() { jq -r 'select(.text | startswith("that was ") | not) | "\(.spoken) \(.text)"' "$(log "$1")"; }
wav() { ls "$tmp/$1.wav" | sed -n "${2}p" | sed "s|^|$tmp/$1.wav/|"; }
seconds() { soxi -D "$1"; }
soxStat() { sox "$1" -n stat 2>&1 | sed -n "s/^$2: *//p"; }
larger() { awk -v a="$1" -v b="$2" -v f="${3:-1}" 'BEGIN { exit !(a > f * b) }'; }

startBus "$tmp/bus"

phrase="the settings decide how this sentence sounds, from its speed to its pitch"
sayPhrase="{\"kind\":\"say\",\"text\":\"$phrase\"}"
# spokenWith NAME SETTINGS: quorlvox as NAME with the settings file's text SETTINGS says the
# phrase into $tmp/NAME.wav/, then ends.
spokenWith() {
  start "$1" "$2" --wav "$tmp/$1.wav"
  speakAndStop "$1" "$sayPhrase"
}

# --- [voice]: each key through the file, against the defaults ------------------------------------
spokenWith defaults ""
spokenWith slow $'[voice]\nrate = 80'
spokenWith fast $'[voice]\nrate = 450'
check "[voice] rate: 80 words a minute lasts over twice as long as 450" \
  larger "$(seconds "$(wav slow 1)")" "$(seconds "$(wav fast 1)")" 2
spokenWith high $'[voice]\npitch = 100'
spokenWith low $'[voice]\npitch = 0'
# Pitch shows in no simple measure of the sound; it changes the sound, not its length.
pitched() {
  ! cmp -s "$(wav high 1)" "$(wav low 1)" && ! cmp -s "$(wav high 1)" "$(wav defaults 1)" &&
    larger "$(seconds "$(wav high 1)")" "$(seconds "$(wav low 1)")" 0.8 &&
    larger "$(seconds "$(wav low 1)")" "$(seconds "$(wav high 1)")" 0.8
}
check "[voice] pitch: 0 and 100 sound otherwise than the default, as long" pitched
spokenWith loud $'[voice]\nvolume = 200'
spokenWith soft $'[voice]\nvolume = 20'
check "[voice] volume: 200 is louder than 20" \
  larger "$(soxStat "$(wav loud 1)" 'RMS     amplitude')" "$(soxStat "$(wav soft 1)" 'RMS     amplitude')" 3
spokenWith german $'[voice]\nvoice = de'
differs() { ! cmp -s "$(wav defaults 1)" "$(wav german 1)"; }
check "[voice] voice: de speaks otherwise than the default" differs
spokenWith missing $'[voice]\nvoice = no-such-voice'
check "[voice] voice: a voice that is not there is told, and the default speaks" \
  grep -q "voice 'no-such-voice' not found" "$tmp/missing.stderr"
# flite with a voice it has not, or a voice file it cannot read: told, and kal16 speaks, the
# same samples as with no settings at all. A broken file is tried away from quorlvox,
# where flite's crash or exit on it harms nothing.
{ printf 'CMU_FLITE_CG_VOXDATA-v2.0\0'; head -c 4096 /dev/zero | tr '\0' '\377'; } >"$tmp/broken.flitevox"
fliteFallback() { # NAME SETTINGS MESSAGE
  spokenWith "$1" "$2"
  grep -qF "$3" "$tmp/$1.stderr" && cmp -s "$(wav defaults 1)" "$(wav "$1" 1)"
}
check "[voice] voice: flite has no voice 'de': told, and kal16 speaks" fliteFallback fliteGerman \
  $'[voice]\nengine = flite\nvoice = de' "[voice] voice: flite has no voice 'de'"
check "[voice] voice: a broken .flitevox file is told, and kal16 speaks" fliteFallback brokenVoice \
  $'[voice]\nvoice = '"$tmp/broken.flitevox" "the voice file $tmp/broken.flitevox is broken"
# speech-dispatcher speaks to the sound card only, so it is asked for without --wav.
start speechd $'[voice]\nengine = speechd'
speakAndStop speechd "$sayPhrase"
viaSpeechd() {
  grep -q 'cannot reach speech-dispatcher' "$tmp/speechd.stderr" &&
    [[ $(heard speechd) == "false $phrase" ]]
}
check "[voice] engine: speechd is tried (none here: told, logged as not spoken)" viaSpeechd

# --- [speak], [command], [claude]: which events speak ---------------------------------------------
start rules "[speak]
kinds = command, claude
[command]
min_seconds = 2
never = make
[claude]
events = Stop, PermissionRequest
first_sentence = yes" --wav "$tmp/rules.wav"
send '{"kind":"say","text":"not said"}'
send '{"kind":"command","status":0,"seconds":3,"command":"ls"}'
send '{"kind":"command","status":0,"seconds":60,"command":"make all"}'
send '{"kind":"claude","hook":{"hook_event_name":"SessionEnd"}}'
send '{"kind":"claude","hook":{"hook_event_name":"Stop","last_assistant_message":"I fixed it. Tests pass."}}'
logged rules "Claude is done. I fixed it." || true
stop
check "[speak] kinds, [command] min_seconds and never, [claude] events and first_sentence" \
  test "$(jq -r .text "$(log rules)")" = $'ls succeeded\nClaude is done. I fixed it.'
spokenWith quiet $'[speak]\nquiet_hours = 00:00-24:00'
quietHours() { [[ $(heard quiet) == "false $phrase" && -z $(ls "$tmp/quiet.wav") ]]; }
check "[speak] quiet_hours: logged as not spoken, nothing said" quietHours

# --- Bad lines: each told once with its file, line and the value used, and never fatal ------------
start bad $'[voice]\nrate = fast\npitch = 500\n[nonsense]\nx = 1\n[speak]\nkinds = say, weather\nquiet_hours = 25:00-07:00\nloudness = 3\n[command]\nmin_seconds' \
  --wav "$tmp/bad.wav"
expected="quorlvox: $settings:2: [voice] rate: expected a whole number from 80 to 450, not \"fast\"; using 175
quorlvox: $settings:3: [voice] pitch: expected a whole number from 0 to 100, not \"500\"; using 50
quorlvox: $settings:4: unknown section [nonsense] (expected [voice], [pronounce], [speak], [command], [claude], [codex], [gemini], [notifications] or [presence]); its keys are ignored
quorlvox: $settings:7: [speak] kinds: not a kind: \"weather\" (expected say, command or claude); using say
quorlvox: $settings:8: [speak] quiet_hours: not a time span: \"25:00-07:00\" (expected HH:MM-HH:MM, such as 22:00-07:00); using none
quorlvox: $settings:9: [speak] unknown key \"loudness\" (expected kinds, quiet_hours, permission_cuts_in); ignored
quorlvox: $settings:11: expected \"key = value\", a [section] or a comment, not \"min_seconds\"; ignored"
speakAndStop bad "$sayPhrase"
badLines() { diff <(echo "$expected") "$tmp/bad.stderr" >&2; }
check "bad lines: one message each, with the file, the line and what is used instead" badLines
check "bad lines: the rest of the file holds, and it speaks" test "$(heard bad)" = "true $phrase"
# On a terminal of its own (script(1) gives it one), without --verbose.
XDG_DATA_HOME=$tmp/terminal.data script -qec "$companion --wav $tmp/terminal.wav --quit-after 1" \
  "$tmp/terminal.typescript" >/dev/null &
terminal=$!
started+=("$terminal")
waitUntil 10 nameOwned || true
say "on a terminal"
waitUntil 10 exited "$terminal" || true
onTerminal() { [[ $(tr -d '\r' <"$tmp/terminal.typescript" | grep -c "^quorlvox: $settings:") -eq 7 ]]; }
check "bad lines: told on standard error when it is a terminal" onTerminal
waitUntil 10 nameFree || true

# --- SIGHUP: the file read again; a new voice once the current sentence has ended ------------------
long="this sentence goes on for a while, so that the settings can change while it is being said, and it still ends as it began"
start reload "" --wav "$tmp/reload.wav" --pace
say "$long"
waitUntil 10 grep -q '^start say' "$tmp/reload.stdout"
printf '[voice]\nvoice = de\n[speak]\nkinds = say, command\n' >"$settings"
kill -HUP "$pid"
sleep 0.5
stillSaying() { control Status | grep -qF "\"$long\""; }
check "SIGHUP: the sentence being said goes on" stillSaying
# Read before the sentence is seen still being said: the engine that says it, not the next.
oldEngineTold() {
  [[ $(property Engine) == 's "flite"' && $(property Voice) == 's "kal16"' ]] && stillSaying
}
check "SIGHUP: meanwhile Engine and Voice are still those that speak (flite, kal16)" oldEngineTold
send '{"kind":"claude","hook":{"hook_event_name":"Stop"}}'
send "$sayPhrase"
logged reload "$phrase" || true
endedWhole() { [[ $(sed -n 's/^end //p' "$tmp/reload.stdout" | head -n 1) == "say: spoken" ]]; }
check "SIGHUP: ... to its end" endedWhole
check "SIGHUP: kinds read again (claude is no longer spoken)" \
  test "$(heard reload)" = "true $long"$'\n'"true $phrase"
# English speaks with flite (16 kHz), German with espeak-ng (22.05 kHz): the sentence after
# the reload is espeak-ng's German, as long as when quorlvox starts with it.
rate() { soxi -r "$1"; }
newVoice() {
  local german reloaded
  german=$(seconds "$(wav german 1)") reloaded=$(seconds "$(wav reload 2)")
  larger "$reloaded" "$german" 0.98 && larger "$german" "$reloaded" 0.98 &&
    [[ $(rate "$(wav reload 2)") == "$(rate "$(wav german 1)")" &&
      $(rate "$(wav reload 2)") != "$(rate "$(wav defaults 1)")" ]]
}
check "SIGHUP: the next sentence in the new engine and voice (flite to espeak-ng's de)" newVoice
newEngineTold() {
  local checked
  checked=$("$companion" --check) || true # no desktop entry here: that link fails
  [[ $(property Engine) == 's "espeak-ng"' && $(property Voice) == 's "de"' ]] &&
    grep -qF "; it writes WAV files into $tmp/reload.wav with espeak-ng, voice de" <<<"$checked" &&
    grep -qx "OK    voice: engine espeak-ng: espeak-ng [0-9.]*, voice de" <<<"$checked"
}
check "SIGHUP: then Engine, Voice and --check tell espeak-ng's de" newEngineTold
# And back to flite, with another of its voices.
printf '[voice]\nengine = flite\nvoice = slt\n' >"$settings"
kill -HUP "$pid"
say "$phrase again"
logged reload "$phrase again" || true
stop
start slt $'[voice]\nvoice = slt' --wav "$tmp/slt.wav"
speakAndStop slt "{\"kind\":\"say\",\"text\":\"$phrase again\"}"
backToFlite() {
  local slt reloaded
  slt=$(seconds "$(wav slt 1)") reloaded=$(seconds "$(wav reload 3)")
  larger "$reloaded" "$slt" 0.98 && larger "$slt" "$reloaded" 0.98 &&
    [[ $(rate "$(wav reload 3)") == 16000 ]]
}
check "SIGHUP: engine = flite, voice = slt takes over from espeak-ng" backToFlite

# --- quorlvox --reload: the same over the bus, and only for quorlvox ------------------------------
start reloading "" --wav "$tmp/reloading.wav"
printf '[speak]\nkinds = say\n' >"$settings"
"$companion" --reload
send '{"kind":"command","status":0,"seconds":30,"command":"make"}'
say "after the reload"
logged reloading "after the reload" || true
check "--reload: the settings file is read again (commands no longer spoken)" \
  test "$(heard reloading)" = "true after the reload"
# A line it cannot use is told with its fix, and the status says so; the rest holds.
printf '[speak]\nkinds = say\n[voice]\nrate = fast\n' >"$settings"
badReload() {
  local status=0 out
  out=$("$companion" --reload 2>&1) || status=$?
  ((status == 1)) && [[ $out == "quorlvox: $settings:4: [voice] rate: expected a whole number from 80 to 450, not \"fast\"; using 175. Fix: correct that line" ]]
}
check "--reload with a bad line: the line and its fix on stderr, status 1" badReload
printf '[speak]\nkinds = say\n' >"$settings"
goodReload() { [[ -z $("$companion" --reload 2>&1) ]]; }
check "--reload of a good file: nothing printed, status 0" goodReload
stop

# --- Desktop notifications -------------------------------------------------------------------------
"$standIn" --record "$tmp/notifications" --markup &
server=$!
started+=("$server")
ownsNotifications() {
  busctl --user status org.freedesktop.Notifications >/dev/null 2>&1
}
waitUntil 10 ownsNotifications
permission='{"kind":"claude","cwd":"/work/R&D <x>","hook":{"hook_event_name":"PermissionRequest","tool_name":"Bash"}}'
stopEvent='{"kind":"claude","cwd":"/work/R&D <x>","hook":{"hook_event_name":"Stop"}}'
start unnotified "" --wav "$tmp/unnotified.wav"
speakAndStop unnotified "$permission" "$stopEvent"
check "[notifications] desktop: off by default" test ! -s "$tmp/notifications"
start notified $'[notifications]\ndesktop = permission' --wav "$tmp/notified.wav"
speakAndStop notified "$permission" "$stopEvent"
waitUntil 5 test -s "$tmp/notifications" || true
tab=$'\t'
expected="quorlvox${tab}Claude asks to use Bash${tab}/work/R&amp;D &lt;x&gt;${tab}2${tab}ai.quenlow.quorlvox"
check "[notifications] desktop = permission: a permission request, critical, its folder escaped" \
  test "$(cat "$tmp/notifications")" = "$expected"
: >"$tmp/notifications"
kill "$server"
wait "$server" || true
"$standIn" --record "$tmp/notifications" &
server=$!
started+=("$server")
waitUntil 10 ownsNotifications
start everything $'[notifications]\ndesktop = all' --wav "$tmp/everything.wav"
speakAndStop everything "$stopEvent"
expected="quorlvox${tab}Claude is done${tab}/work/R&D <x>${tab}1${tab}ai.quenlow.quorlvox
quorlvox${tab}that was everything${tab}${tab}1${tab}ai.quenlow.quorlvox"
waitUntil 5 test "$(wc -l <"$tmp/notifications")" -ge 2 || true
check "[notifications] desktop = all: every sentence; plain text to a server without markup" \
  test "$(cat "$tmp/notifications")" = "$expected"
# A flood with a notification server that answers nothing (stopped): what waits for its
# answer is bounded, not one notification of each event.
kill -STOP "$server"
# Under AddressSanitizer, freed memory is kept back for a while and would count as held.
asanOptions=${ASAN_OPTIONS-}
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0
start flooded $'[notifications]\ndesktop = all' --wav "$tmp/flooded.wav"
export ASAN_OPTIONS=$asanOptions
folder=/work/$(printf 'a%.0s' {1..4000})
for i in $(seq 1 20000); do
  printf '{"kind":"say","text":"flood %d","cwd":"%s"}\n' "$i" "$folder"
done >"$tmp/flood"
hwm() { awk '/^VmHWM/ { print $2 }' "/proc/$pid/status"; }
before=$(hwm)
socat -u "OPEN:$tmp/flood" "UNIX-CONNECT:$XDG_RUNTIME_DIR/quorlvox/events.sock"
waitUntil 60 grep -q 'left after 20000 events' "$tmp/flooded.stdout" || true
after=$(hwm)
echo "  20,000 events with desktop = all and a server that does not answer: ${before} kB, then ${after} kB"
check "[notifications] a flood to a server that does not answer holds no notification of each" \
  test $((after - before)) -lt 65536
kill -CONT "$server"
stop
kill "$server"
wait "$server" || true
start unserved $'[notifications]\ndesktop = all' --wav "$tmp/unserved.wav"
speakAndStop unserved "$stopEvent"
unserved() {
  [[ $(grep -c 'desktop notifications are not shown' "$tmp/unserved.stderr") -eq 1 ]] &&
    [[ $(heard unserved) == "true Claude is done" ]]
}
check "[notifications] no notification server: told once, speech goes on" unserved

# --- Control: with no quorlvox running ------------------------------------------------------------
notRunning() {
  local form status out
  for form in --status --skip --reload --quit; do
    status=0
    out=$("$companion" $form 2>&1) || status=$?
    [[ $status -eq 3 && $out == "quorlvox: not running (nothing owns ai.quenlow.quorlvox on the session bus)" ]] ||
      return 1
  done
  nameFree
}
check "no quorlvox running: each form says so, with status 3, and starts none" notRunning
muteFile=$XDG_RUNTIME_DIR/quorlvox/mute
keptMute() {
  "$companion" --mute && [[ $(cat "$muteFile") == "until unmuted" ]] &&
    [[ $(stat -c %a "$muteFile") == 600 ]] && nameFree
}
check "--mute with none running: status 0, a mute file in XDG_RUNTIME_DIR, none started" keptMute
start obeying "" --wav "$tmp/obeying.wav"
say "said by one started muted"
logged obeying "said by one started muted" || true
obeyed() {
  "$companion" --status | grep -qx 'muted: yes' &&
    [[ $(jq -r 'select(.text == "said by one started muted") | "\(.spoken) \(.reason)"' "$(log obeying)") == "false muted" ]]
}
check "the next quorlvox obeys it: muted from its start, the sentence logged as muted" obeyed
stop
start restarted "" --wav "$tmp/restarted.wav"
check "a restart keeps the mute in force" eval '"$companion" --status | grep -qx "muted: yes"'
"$companion" --unmute
unmuted() { [[ ! -e $muteFile ]] && "$companion" --status | grep -qx 'muted: no'; }
check "--unmute ends it and removes the file" unmuted
stop
# A mute file whose end lies further away than any --mute can set (a clock gone wrong, a
# hand's edit): muted until unmuted, which is what such an end comes to.
printf 'until %s\n' "$(($(date +%s) + 300000 * 366 * 86400))" >"$muteFile"
start distant "" --wav "$tmp/distant.wav"
distant() {
  [[ $("$companion" --status | grep '^muted' | paste -sd '|') == "muted: yes|muted_until: " ]]
}
check "a mute file with an end 300,000 years away: muted until unmuted" distant
"$companion" --unmute
stop
"$companion" --mute 10
"$companion" --unmute
check "--unmute with none running removes the file too" test ! -e "$muteFile"
rangeChecked() {
  local status=0 out
  out=$("$companion" --mute 4294967297 2>&1) || status=$?
  ((status != 0)) && [[ $out == "quorlvox: --mute takes a whole number of minutes from 0 (until --unmute) to 527040 (366 days), not '4294967297'"* ]] &&
    [[ ! -e $muteFile ]]
}
check "--mute 4294967297: refused with the range, not wrapped around to a minute" rangeChecked

# A relay owns the name and has no control object: each form says what owns it, status 3.
"$companion" --relay "$tmp/no-desktop.sock" 2>"$tmp/relay.stderr" &
relay=$!
started+=("$relay")
waitUntil 10 nameOwned || true
relayOwns() {
  local form status out
  for form in --status --mute --quit; do
    status=0
    out=$("$companion" $form 2>&1) || status=$?
    [[ $status -eq 3 && $out == "quorlvox: no quorlvox that speaks runs here: what owns ai.quenlow.quorlvox (PID $relay) has no control object. It is a quorlvox --relay, which hands events to the quorlvox of another machine (control that one), or a companion other than quorlvox" ]] ||
      { echo "$form: $status $out" >&2; return 1; }
  done
}
check "a relay owns the name: each form says so plainly, with status 3" relayOwns
kill "$relay"
waitUntil 10 nameFree || true

# --- Control: Mute, Unmute, Skip, Status, Quit --------------------------------------------------------
start controlled "" --wav "$tmp/controlled.wav" --pace
status() { "$companion" --status; }
idle="muted: no
muted_until: 
queued: 0
speaking: 
version: $("$companion" --version | cut -d' ' -f2)"
check "--status: one line per key, for a person and for scripts" test "$(status)" = "$idle"
outputShown() {
  [[ $(property Engine) == 's "flite"' && $(property Voice) == 's "kal16"' &&
    $(property WavFolder) == "s \"$tmp/controlled.wav\"" ]]
}
check "the properties Engine, Voice and WavFolder give what it does with a sentence" outputShown
say "$long"
say "the first of those waiting, long enough to be skipped in time"
say "the second of those waiting, long enough to be skipped in time"
waitUntil 10 grep -q '^start say' "$tmp/controlled.stdout"
speaking() { [[ $(control Status) == "bxuss false 0 2 \"$long\" \"${idle##*: }\"" ]]; }
check "Status (busctl): not muted, two waiting, the sentence being said, the version" speaking

control Skip >/dev/null
skipped() {
  [[ $(sed -n 's/^end //p' "$tmp/controlled.stdout" | head -n 1) == "say: stopped" ]] &&
    status | grep -qx 'speaking: the first of those waiting, long enough to be skipped in time'
}
check "Skip (busctl): the long sentence is cut and the next one starts" waitUntil 2 skipped
"$companion" --skip
skippedAgain() {
  status | grep -qx 'speaking: the second of those waiting, long enough to be skipped in time'
}
check "--skip: the same" waitUntil 2 skippedAgain
skipLogged() {
  [[ $(jq -r --arg t "$long" 'select(.text == $t) | "\(.spoken) \(.reason)"' "$(log controlled)") == "false skipped" ]]
}
check "a sentence cut by a skip is logged as not spoken, skipped" waitUntil 5 skipLogged

control Mute u 0 >/dev/null
say "said while muted"
logged controlled "said while muted" || true
mutedLog() {
  [[ $(jq -r 'select(.text == "said while muted") | .spoken' "$(log controlled)") == false ]] &&
    [[ $(ls "$tmp/controlled.wav" | wc -l) -eq 3 ]] && status | grep -qx 'muted: yes' &&
    status | grep -qx 'speaking: '
}
check "Mute (busctl): what was said stops, what comes is logged as not spoken, nothing heard" mutedLog
cutByMute() {
  [[ $(jq -r 'select(.text == "the second of those waiting, long enough to be skipped in time") |
    "\(.spoken) \(.reason)"' "$(log controlled)") == "false cut by mute" ]] &&
    [[ $(jq -r 'select(.text == "said while muted") | .reason' "$(log controlled)") == muted ]]
}
check "the sentence the mute cut is logged as cut by mute, what came after as muted" cutByMute
"$companion" --unmute
say "said again"
check "--unmute: heard again" logged controlled "said again"
"$companion" --mute 30
say "said while muted for a while"
logged controlled "said while muted for a while" || true
forAWhile() {
  local until now
  until=$(status | sed -n 's/^muted_until: //p')
  now=$(date +%s)
  until=$(date -d "$until" +%s) &&
    ((until >= now + 29 * 60 && until <= now + 31 * 60)) &&
    [[ $(jq -r 'select(.text == "said while muted for a while") | .spoken' "$(log controlled)") == false ]]
}
check "--mute 30: muted until half an hour from now" forAWhile
control Unmute >/dev/null
check "Unmute (busctl): not muted" waitUntil 2 eval 'status | grep -qx "muted: no"'
control Mute u 1 >/dev/null
check "Mute u 1 (busctl): for a minute" eval 'status | grep -q "^muted_until: 20"'
outOfRange() { ! control Mute u 4294967295 >/dev/null 2>&1 && status | grep -q "^muted_until: 20"; }
check "Mute (busctl) past 366 days: an error, the mute in force stays" outOfRange
"$companion" --unmute
# What the mute kept from being said, in one sentence on unmute: the recap.
"$companion" --mute 0
send '{"kind":"claude","cwd":"/work/webshop","hook":{"hook_event_name":"Stop","session_id":"m"}}'
send '{"kind":"command","cwd":"/work/api","status":0,"seconds":30,"command":"make"}'
send '{"kind":"command","cwd":"/work/api","status":1,"seconds":30,"command":"make test"}'
say "the last one missed"
logged controlled "the last one missed" || true
"$companion" --unmute
check "on unmute the recap says what was missed, the failure by name" \
  logged controlled "api's make test failed; Claude is done; 1 command succeeded; 1 message"
recapKind() {
  [[ $(jq -r 'select(.text | endswith("; 1 message")) | "\(.kind) \(.spoken)"' "$(log controlled)" | tail -n 1) == "recap true" ]]
}
check "the recap is an entry of its own kind in the voice log" recapKind

"$companion" --quit
quitStatus=timeout
if waitUntil 10 exited "$pid"; then
  quitStatus=0
  wait "$pid" || quitStatus=$?
fi
check "--quit: exits with status 0" test "$quitStatus" = 0
check "--quit: the bus name is free" waitUntil 10 nameFree
start quitting "" --wav "$tmp/quitting.wav"
control Quit >/dev/null
quitStatus=timeout
if waitUntil 10 exited "$pid"; then
  quitStatus=0
  wait "$pid" || quitStatus=$?
fi
check "Quit (busctl): exits with status 0 and frees the name" eval '[[ $quitStatus == 0 ]] && waitUntil 10 nameFree'

# What is being said and what waits when quorlvox ends: one entry each, not spoken, for
# Quit and for SIGTERM alike.
for ending in Quit TERM; do
  start "ending$ending" "" --wav "$tmp/ending$ending.wav" --pace
  say "$long"
  say "waiting behind it"
  waitUntil 10 grep -q '^start say' "$tmp/ending$ending.stdout" || true
  if [[ $ending == Quit ]]; then control Quit >/dev/null; else kill -TERM "$pid"; fi
  waitUntil 10 exited "$pid" || true
  endingLog() {
    [[ $(jq -r '"\(.text)|\(.spoken)|\(.reason)"' "$(log "ending$ending")") == \
      "$long|false|quit"$'\n'"waiting behind it|false|quit" ]]
  }
  check "$ending while a sentence is said: it and the one waiting are logged once, not spoken, for quit" \
    endingLog
done

# --- Instances racing for the name: one stays, the others leave without a word ---------------------
printf '[voice]\nrate = fast\n' >"$settings"
racers=()
for i in 1 2 3 4; do
  (
    trap - INT
    export XDG_DATA_HOME=$tmp/racer$i.data
    exec "$companion" --verbose --wav "$tmp/racer$i.wav" >"$tmp/racer$i.stdout" 2>"$tmp/racer$i.stderr"
  ) &
  racers+=($!)
  started+=($!)
done
waitUntil 10 nameOwned || true
sleep 0.5
raced() {
  local i running=0 pid status
  for i in 0 1 2 3; do
    pid=${racers[i]}
    if exited "$pid"; then
      status=0
      wait "$pid" || status=$?
      [[ $status -eq 0 && ! -s $tmp/racer$((i + 1)).stdout && ! -s $tmp/racer$((i + 1)).stderr ]] ||
        return 1
    else
      running=$((running + 1))
      # The one left told of its bad line, as a first instance does.
      grep -q 'rate: expected a whole number' "$tmp/racer$((i + 1)).stderr" || return 1
    fi
  done
  ((running == 1))
}
check "racing instances: one keeps the name, the others exit 0 and print nothing" raced
control Quit >/dev/null 2>&1 || true

summary
