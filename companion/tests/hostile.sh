#!/usr/bin/env bash
# End-to-end checks of quorlvox against what a hostile or broken world hands it, on a
# private session bus: voice names that overrun the engine, a FIFO and unsafe folders in
# the voice log's place, events of the wrong form, deep hook payloads, a bus that never
# answers, and a speech-dispatcher that restarts.
# usage: hostile.sh PATH-TO-quorlvox PATH-TO-quorl PATH-TO-silent_socket
set -euo pipefail

companion=$(realpath "${1:?usage: hostile.sh PATH-TO-quorlvox PATH-TO-quorl PATH-TO-silent_socket}")
quorl=$(realpath "${2:?usage: hostile.sh PATH-TO-quorlvox PATH-TO-quorl PATH-TO-silent_socket}")
silentSocket=$(realpath "${3:?usage: hostile.sh PATH-TO-quorlvox PATH-TO-quorl PATH-TO-silent_socket}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
companionSession
startBus "$tmp/bus"

send() { dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event "$@"; }
say() { send "string:{\"kind\":\"say\",\"text\":\"$1\"}"; }
log() { printf '%s' "$tmp/$1.data/QuorlVox/voice-log.jsonl"; }
# Waits until NAME's voice log has an entry with TEXT.
logged() { waitUntil 30 grep -qF "\"text\":\"$2\"" "$(log "$1")" 2>/dev/null; }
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

summary
