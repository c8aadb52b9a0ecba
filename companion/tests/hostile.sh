#!/usr/bin/env bash
# End-to-end checks of quorlvox against what a hostile or broken world hands it, on a
# private session bus: voice names that overrun the engine, voice files that flite
# crashes on or loops in, texts that would be read out sign by sign or that flite cannot
# say, a FIFO and unsafe folders in the voice log's place, events of the wrong form, deep
# hook payloads, a bus that never answers, and a speech-dispatcher that restarts.
# usage: hostile.sh QUORLVOX QUORL SILENT_SOCKET FLITEVOX_DUMP SOUND_METER
set -euo pipefail

usage="usage: hostile.sh QUORLVOX QUORL SILENT_SOCKET FLITEVOX_DUMP SOUND_METER"
companion=$(realpath "${1:?$usage}")
quorl=$(realpath "${2:?$usage}")
silentSocket=$(realpath "${3:?$usage}")
flitevoxDump=$(realpath "${4:?$usage}")
meter=$(realpath "${5:?$usage}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
companionSession
startBus "$tmp/bus"

send() { dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event "$@"; }
say() { send "string:{\"kind\":\"say\",\"text\":\"$1\"}"; }
log() { printf '%s' "$tmp/$1.data/QuorlVox/voice-log.jsonl"; }
# entry NAME FILTER [TEXT]: NAME's voice log has an entry that the jq FILTER selects, with
# TEXT as $t (the log is ASCII, with \u escapes for other characters, which jq reads back).
entry() { [[ -f $(log "$1") ]] && jq -e --arg t "${3-}" "select($2)" "$(log "$1")" >/dev/null 2>&1; }
# Waits until NAME's voice log has an entry with TEXT.
logged() { waitUntil 30 entry "$1" '.text == $t' "$2"; }
status() { "$companion" --status >"$tmp/status.out" 2>&1; }

# Starts quorlvox as NAME (WAV files into $tmp/NAME.wav, its voice log in $tmp/NAME.data)
# with the arguments after NAME; sets $pid once it owns the name.
start() {
  local name=$1
  shift
  (
    trap - INT
    export XDG_DATA_HOME=$tmp/$name.data
    exec "$companion" --verbose --wav "$tmp/$name.wav" "$@" >"$tmp/$name.stdout" 2>"$tmp/$name.stderr"
  ) &
  pid=$!
  started+=("$pid")
  waitUntil 20 nameOwned
}
stop() {
  kill "$pid" 2>/dev/null || true
  waitUntil 20 exited "$pid" || true
  wait "$pid" 2>/dev/null || true
  exited "$pid" && forget "$pid"
  waitUntil 20 nameFree || true
}

# --- Voice names that espeak-ng's buffers cannot hold ---------------------------------------
long="en+$(printf 'a%.0s' {1..37})"
alive() { [[ $1 != 134 && $1 != 139 ]]; }
printf '[voice]\nvoice = %s\n' "$long" >"$settings"
out=$("$companion" --check --wav "$tmp/check.wav" 2>&1) && code=0 || code=$?
check "--check with the voice in the file says why, without a crash ($code)" \
  eval 'alive $code && grep -q "FAIL  settings: .*voice.* at most 32 of them after a" <<<"$out"'
rm -f "$settings"
for form in --check "--wav $tmp/voice.wav"; do
  # shellcheck disable=SC2086 # the form is two words
  out=$("$companion" $form --voice "$long" 2>&1) && code=0 || code=$?
  check "$form --voice refuses the name, saying why ($code)" \
    eval '[[ $code == 2 ]] && grep -q "^quorlvox: --voice: expected a voice name of at most 40" <<<"$out"'
done
printf '[voice]\nvoice = %s\n' "$long" >"$settings"
start voice
say "spoken despite the voice"
check "a companion started with that voice in the file speaks" logged voice "spoken despite the voice"
printf '[voice]\nvoice = en+%s\n' "$(printf 'b%.0s' {1..60})" >"$settings"
kill -HUP "$pid"
say "spoken after the reload"
check "and goes on speaking after SIGHUP with another such voice" logged voice "spoken after the reload"
check "and still answers" status
stop
rm -f "$settings"

# --- Voice files that flite crashes on, or loops in -------------------------------------------
# flite's own slt, written as a voice file by flite; and a copy with four bytes changed,
# which loads and says the helper's trial sentence, and then crashes flite (SIGSEGV) in an
# everyday one. In quorlvox's own process that crash ended quorlvox. (A sanitizer's
# build tells a crash as an error of its own: the messages are matched either way.)
"$flitevoxDump" slt "$tmp/slt.flitevox"
"$flitevoxDump" slt "$tmp/crashes.flitevox" 1751923=249 1080706=41 1271679=173 90568=37
helperOf() { pgrep -P "$1" -f -- --flite-voice-file-helper | head -n 1; }
latestWav() { find "$tmp/$1.wav" -name '*.wav' | sort | tail -n 1; }
voiced() { [[ -n $1 ]] && ! "$meter" "$1" | grep -q 'voiced none'; }
start voiceFile --voice "$tmp/slt.flitevox"
say "said with a voice file"
check "a voice file speaks, through its helper" \
  eval 'logged voiceFile "said with a voice file" && [[ -n $(helperOf "$pid") ]] &&
    voiced "$(latestWav voiceFile)" && ! grep -q broken "$tmp/voiceFile.stderr"'
kill -SEGV "$(helperOf "$pid")" 2>/dev/null || true
say "said once its helper crashed"
check "its helper crashing: quorlvox lives, and kal16 says the next sentence" \
  eval 'logged voiceFile "said once its helper crashed" && status &&
    grep -q "[\"]spoken[\"]:true,[\"]text[\"]:[\"]said once its helper crashed" "$(log voiceFile)"'
check "and tells why, in the journal and in --check" \
  eval 'grep -q "slt.flitevox is broken (flite .*); speaking with kal16" "$tmp/voiceFile.stderr" &&
    grep -q "FAIL  voice: .*as the running quorlvox has it: the voice file .* is broken (flite" <<<"$("$companion" --check 2>&1)"'
stop
# Each helper is frozen once it has said a first sentence, so that it is frozen speaking.
start frozen --voice "$tmp/slt.flitevox"
say "said before the helper froze"
logged frozen "said before the helper froze" || true
kill -STOP "$(helperOf "$pid")" 2>/dev/null || true
say "said past a frozen helper"
check "a helper that never answers is killed after 10 s, and kal16 says the sentence" \
  eval 'logged frozen "said past a frozen helper" && grep -q "flite took more than 10 seconds" "$tmp/frozen.stderr"'
stop
start frozenAtEnd --voice "$tmp/slt.flitevox"
say "said before the helper froze"
logged frozenAtEnd "said before the helper froze" || true
kill -STOP "$(helperOf "$pid")" 2>/dev/null || true
say "ended while its helper is frozen"
speaking() { "$companion" --status 2>/dev/null | grep -q "^speaking: ended while"; }
waitUntil 20 speaking || true
kill -TERM "$pid"
check "SIGTERM ends quorlvox while its helper is frozen" waitUntil 5 exited "$pid"
wait "$pid" 2>/dev/null || true
waitUntil 20 nameFree || true
(
  trap - INT
  export XDG_DATA_HOME=$tmp/frozenAtStart.data
  exec "$companion" --wav "$tmp/frozenAtStart.wav" --voice "$tmp/slt.flitevox" 2>/dev/null
) &
pid=$!
started+=("$pid")
waitUntil 20 eval '[[ -n $(helperOf "$pid") ]]' || true
kill -STOP "$(helperOf "$pid")" 2>/dev/null || true
kill -TERM "$pid"
check "SIGTERM ends quorlvox while its helper is frozen loading the voice" waitUntil 5 exited "$pid"
wait "$pid" 2>/dev/null || true
waitUntil 20 nameFree || true
start broken --voice "$tmp/crashes.flitevox"
say "make test failed after 3 minutes and 5 seconds"
# Whether flite does crash on it depends on where the allocator puts what it reads (a
# sanitizer's build may say the sentence with it): either way it is said.
check "a voice file that crashes flite in a sentence: quorlvox lives, and the sentence is said" \
  eval 'logged broken "make test failed after 3 minutes and 5 seconds" && status &&
    grep -qF "\"spoken\":true,\"text\":\"make test failed after 3" "$(log broken)"'
stop
# A voice file where flite's own tools put one, longer than an espeak-ng voice name may be.
deep=$HOME/.local/share/flite/cmu_us_slt.flitevox
mkdir -p "${deep%/*}"
cp "$tmp/slt.flitevox" "$deep"
start deepFile --voice "$deep"
say "said with a voice file of a long path"
check "a voice file's path may be longer than a voice name (${#deep} bytes)" \
  eval 'logged deepFile "said with a voice file of a long path" && [[ -n $(helperOf "$pid") ]]'
stop
tooLong="/$(printf 'a%.0s' {1..4100}).flitevox"
out=$("$companion" --check --voice "$tooLong" 2>&1) && code=0 || code=$?
check "a voice file's path longer than PATH_MAX is refused, saying why ($code)" \
  eval '[[ $code == 2 ]] && grep -q "expected the path of a voice file of at most 4095 bytes" <<<"$out"'

# --- Texts that would be read out sign by sign, or that flite cannot say ------------------
# Each lasted up to 106 s (210 "%" with flite); none may last longer than 13 s (12 s and
# the last word), and one cut there is logged spoken with its reason.
start texts
lastLength() { "$meter" "$(latestWav texts)" | awk '{print $2 == "none" ? 0 : $3}'; }
within13() { awk -v at="$(lastLength)" 'BEGIN {exit !(at <= 13.05)}'; }
i=0
for text in "$(printf '%%%.0s' {1..200})" "id $(printf '7%.0s' {1..100}) done" \
  "commit 3f9a2c1d7e8b4a5f6c7d8e9f0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d2e3f4 pushed" \
  "$(printf 'Привет мир %.0s' {1..17})Привет мир"; do
  i=$((i + 1))
  say "$text"
  check "text $i (${text:0:20}...) lasts at most 13 s ($(logged texts "$text" && lastLength) s)" \
    eval 'logged texts "$text" && within13'
done
check "and the one cut at 13 s is logged spoken, with its reason" \
  entry texts '.reason == "cut at 13 seconds" and .spoken and (.text | startswith("Привет"))'
for text in "😀 🎉" "€ £ ¥" "你好世界" "Привет мир" "café in Zürich"; do
  say "$text"
  check "flite cannot say \"$text\": espeak-ng says it, and it is logged spoken" \
    eval 'logged texts "$text" && voiced "$(latestWav texts)" && entry texts ".spoken and .text == \$t" "$text"'
done
say "… — …"
check "a text with nothing to voice is logged not spoken, and why" \
  eval 'logged texts "… — …" &&
    entry texts ".reason == \"nothing voiced\" and (.spoken | not) and .text == \$t" "… — …"'
stop
start cjk --engine espeak-ng --voice en
say "$(printf '你%.0s' {1..70})"
cjkLength() { "$meter" "$(latestWav cjk)" | awk '{print $2 == "none" ? 0 : $3}'; }
check "70 Chinese characters in espeak-ng's English last at most 13 s ($(cjkLength) s)" \
  eval 'logged cjk "$(printf "你%.0s" {1..70})" && awk -v at="$(cjkLength)" "BEGIN {exit !(at <= 13.05)}"'
stop

# --- What lies in the voice log's place ---------------------------------------------------------
mkdir -p "$tmp/fifo.data/QuorlVox"
chmod 700 "$tmp/fifo.data/QuorlVox"
mkfifo "$tmp/fifo.data/QuorlVox/voice-log.jsonl"
out=$(XDG_DATA_HOME=$tmp/fifo.data timeout 60 "$companion" --check --wav "$tmp/check.wav" 2>&1) &&
  code=0 || code=$?
check "--check with a FIFO in the voice log's place ends, saying why ($code)" \
  eval '[[ $code == 1 ]] && grep -q "FAIL  voice log: .*voice-log.jsonl. is not a regular file.*Fix: remove it" <<<"$out"'
start fifo
say "into no log"
check "a companion with that FIFO still answers" waitUntil 30 status
check "and tells why nothing is logged" \
  waitUntil 30 grep -q "the voice log is not writable: .* is not a regular file" "$tmp/fifo.stderr"
stop
mkdir -p "$XDG_RUNTIME_DIR/quorlvox"
mkfifo "$XDG_RUNTIME_DIR/quorlvox/mute"
start muteFifo
say "past a FIFO in the mute file's place"
check "a FIFO in the mute file's place holds up neither start nor speech" \
  logged muteFifo "past a FIFO in the mute file's place"
stop
rm -f "$XDG_RUNTIME_DIR/quorlvox/mute"
mkdir -p "$tmp/open.data/QuorlVox"
chmod 777 "$tmp/open.data/QuorlVox"
start open
say "not into an open folder"
check "a voice-log folder others may write to is refused, with the fix" \
  waitUntil 30 grep -q "may be written by other users (mode 0777). Fix: chmod go-w" "$tmp/open.stderr"
check "and nothing is written into it" test ! -e "$(log open)"
stop

mkdir -p "$tmp/link.data/QuorlVox"
chmod 700 "$tmp/link.data/QuorlVox"
echo '# the shell reads this' >"$tmp/bashrc"
ln -s "$tmp/bashrc" "$(log link)"
start link
say "not into a link"
check "a symbolic link in the voice log's place is refused, with the fix" \
  waitUntil 30 grep -q "is a symbolic link.*Fix: remove the link" "$tmp/link.stderr"
check "and nothing is appended to where it leads" test "$(cat "$tmp/bashrc")" = '# the shell reads this'
stop

# Another program holding the log's lock (flock(1), a backup tool) holds up nothing: the
# entries wait and follow in order once it lets go, and an end while it holds on is not
# held up either.
start locked
say "before the lock"
logged locked "before the lock" || true
exec {lock}<"$(log locked)"
flock -x "$lock"
for i in 1 2 3; do say "while locked $i"; done
waitUntil 10 grep -q '^end say: spoken' "$tmp/locked.stdout" || true
answersQuickly() { timeout 1 "$companion" --status >/dev/null; }
check "while another program holds the log's lock, Status answers at once" answersQuickly
check "the entries wait while it holds on" waitUntil 30 grep -q "another process has held it" \
  "$tmp/locked.stderr"
flock -u "$lock"
inOrder() {
  [[ $(jq -r .text "$(log locked)" | paste -sd '|') == \
    "before the lock|while locked 1|while locked 2|while locked 3" ]]
}
check "and once it lets go they follow, in order" waitUntil 30 inOrder
flock -x "$lock"
say "at the end"
waitUntil 10 grep -q '^end say: spoken' "$tmp/locked.stdout" || true
kill -TERM "$pid"
endedAnyway() { waitUntil 10 exited "$pid" && grep -q "1 entries of the voice log are lost" "$tmp/locked.stderr"; }
check "SIGTERM while it holds on ends quorlvox, telling the entry lost" endedAnyway
exec {lock}<&-
stop

# --- Events of the wrong form ----------------------------------------------------------------------
start form
send 'string:{"kind":"say","text":"two strings"}' string:more
send 'string:{"kind":"say","text":"a string and a number"}' int32:7
send 'string:{"kind":"say","text":"the last of the same key","text":"\u009b31m\u202eright to left"}'
say "one string"
check "only a signal of one string is an event" logged form "one string"
check "and signals of other forms are not" eval '! grep -q "two strings\|a string and a number" "$(log form)"'
check "of a key given twice the last counts, its controls as spaces" \
  grep -qF '"text":"31m right to left"' "$(log form)"
stop

# --- speech-dispatcher restarts ------------------------------------------------------------------
# Its generic module with a command that writes each text to a file: the words arrive, no
# sound device needed (libao's null driver for its audio). Nothing starts one on its own.
speechdConf=$tmp/speechd-conf
mkdir -p "$speechdConf/modules" "$XDG_CONFIG_HOME/speech-dispatcher" "$tmp/speechd-log"
printf 'DisableAutoSpawn\n' >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
printf 'default_driver=null\n' >"$HOME/.libao"
cat >"$speechdConf/speechd.conf" <<'CONF'
AddModule "heard" "sd_generic" "heard.conf"
DefaultModule heard
AudioOutputMethod "libao"
CONF
cat >"$speechdConf/modules/heard.conf" <<CONF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >> $tmp/speechd-heard"
AddVoice "en" "MALE1" "default"
DefaultVoice "default"
CONF
speechdSocket=$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock
startSpeechd() {
  rm -f "$speechdSocket" # one killed leaves its socket behind
  speech-dispatcher -s -t 0 -C "$speechdConf" -L "$tmp/speechd-log" >>"$tmp/speechd.out" 2>&1 &
  speechd=$!
  started+=("$speechd")
  waitUntil 30 speechdListens
}
# Connecting succeeds once it listens: its socket file exists a moment before that.
speechdListens() { socat -u /dev/null "UNIX-CONNECT:$speechdSocket" 2>/dev/null; }
heardBySpeechd() { waitUntil 30 grep -qF "$1" "$tmp/speechd-heard" 2>/dev/null; }
startSpeechd
(
  trap - INT
  export XDG_DATA_HOME=$tmp/speechd.data SPEECHD_ADDRESS=unix_socket:$speechdSocket
  exec "$companion" --verbose --engine speech-dispatcher >"$tmp/speechd.stdout" 2>"$tmp/speechd.stderr"
) &
pid=$!
started+=("$pid")
waitUntil 20 nameOwned
say "before the restart"
check "speech-dispatcher says what quorlvox gives it" heardBySpeechd "before the restart"
kill "$speechd"
waitUntil 20 exited "$speechd"
wait "$speechd" 2>/dev/null || true
startSpeechd
say "after the restart"
check "and after speech-dispatcher restarts, quorlvox speaks through the new one" \
  heardBySpeechd "after the restart"
check "and logs it as spoken" \
  waitUntil 30 grep -qF '"spoken":true,"text":"after the restart"' "$(log speechd)"
stop
kill "$speechd"

# --- A session bus that takes connections and never answers ------------------------------------
"$silentSocket" "$tmp/silent" &
started+=("$!")
waitUntil 20 test -S "$tmp/silent"
silent=unix:path=$tmp/silent
for form in --status "--mute 5" --unmute --skip --quit "--check --wav $tmp/check.wav"; do
  begin=$SECONDS
  # shellcheck disable=SC2086 # the form is one to three words
  DBUS_SESSION_BUS_ADDRESS=$silent timeout 60 "$companion" $form >"$tmp/silent.out" 2>&1 &&
    code=0 || code=$?
  check "quorlvox $form on a bus that never answers ends in its deadline ($code, $((SECONDS - begin)) s)" \
    eval '[[ $code == 1 ]] && ((SECONDS - begin < 30))'
done
check "and says why" grep -q "session bus" "$tmp/silent.out"
(
  trap - INT
  export DBUS_SESSION_BUS_ADDRESS=$silent XDG_DATA_HOME=$tmp/silent.data
  exec "$companion" --wav "$tmp/silent.wav" >"$tmp/silent.stdout" 2>&1
) &
pid=$!
started+=("$pid")
connected() { find "/proc/$pid/fd" -lname 'socket:*' 2>/dev/null | grep -q .; }
waitUntil 20 connected
kill -TERM "$pid"
check "SIGTERM ends a companion whose bus never answers" waitUntil 10 exited "$pid"
wait "$pid" 2>/dev/null || true

# --- A sound server that takes connections and never answers -----------------------------------
# Whether anything is heard is asked while the loop goes on: the first events and SIGTERM
# are taken at once, not after the 3 s the answer may take.
"$silentSocket" "$tmp/silent-pulse" &
started+=("$!")
waitUntil 20 test -S "$tmp/silent-pulse"
(
  trap - INT
  export XDG_DATA_HOME=$tmp/silentPulse.data PULSE_SERVER=unix:$tmp/silent-pulse
  exec "$companion" --verbose >"$tmp/silentPulse.stdout" 2>"$tmp/silentPulse.stderr"
) &
pid=$!
started+=("$pid")
waitUntil 20 nameOwned
begin=$(date +%s%N)
status
answeredIn=$((($(date +%s%N) - begin) / 1000000))
check "with a silent sound server, quorlvox answers as soon as it owns its name (${answeredIn} ms)" \
  test "$answeredIn" -lt 2000
say "said while the sound server is silent"
check "and takes an event" waitUntil 20 grep -q "^start say: said while the sound server" "$tmp/silentPulse.stdout"
kill -TERM "$pid"
check "and SIGTERM then ends it at once" waitUntil 2 exited "$pid"
wait "$pid" 2>/dev/null || true
check "and the event is in its voice log" logged silentPulse "said while the sound server is silent"
waitUntil 20 nameFree || true


summary
