#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end against an installed tree: a DESTDIR install of the build (prefix /usr),
# its share/applications on XDG_DATA_DIRS and its bin on PATH, a private session bus.
# quorl launches quorlvox from the installed desktop entry (in WAV mode through
# QUORLVOX_WAV_DIR), the events are spoken and logged, quorl voice-log prints them, and
# quorlvox --check reports the healthy setup, each broken link, and what the running
# quorlvox does rather than what the checking shell would. Then the settings file's
# [voice] wav_folder puts the quorlvox that quorl starts into WAV mode.
# usage: installed.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: installed.sh BUILD_DIR}" && pwd)
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
companionPid="" # the quorlvox that quorl launches, not a child of this script

cleanup() {
  [[ -z $companionPid ]] || kill "$companionPid" 2>/dev/null || true
  stopStarted
  removeTmp
}

root=$tmp/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

privateSession "$root/usr/share"
export PATH=$root/usr/bin:/usr/bin:/bin
export QUORLVOX_WAV_DIR=$tmp/wav
startBus "$tmp/bus"

log=$XDG_DATA_HOME/QuorlVox/voice-log.jsonl
entries() { [[ -f $log ]] && (($(wc -l <"$log") >= $1)); }

# --- quorl starts the installed quorlvox, which speaks and logs ---------------------------------
# The events come from a project folder of the test's own, a repository of its own, so that
# a repository around the temporary folder does not name it.
mkdir -p "$tmp/projects/demo-app/.git"
cd "$tmp/projects/demo-app"
check "before the first event no companion runs" test -z "$(ownerPid)"
quorl say "hello from the installed tree" --mood happy
companionPid=$(launchedPid)
launched() { [[ -n $companionPid ]] && [[ $(readlink "/proc/$companionPid/exe") == "$root/usr/bin/quorlvox" ]]; }
check "quorl say launches the installed quorlvox from its desktop entry" launched
quorl command --status 2 --seconds 42 -- make test
echo '{"hook_event_name":"Stop","session_id":"e2e"}' | quorl hook
waitUntil 20 entries 3 || true
wavs() { [[ $(cd "$tmp/wav" && ls) == $'0001-say.wav\n0002-command.wav\n0003-claude.wav' ]]; }
check "say, command and hook events are synthesized into WAV files" wavs
expected='say hello from the installed tree
command make test failed
claude Claude is done'
logged() { [[ $(jq -r '"\(.kind) \(.text)"' "$log") == "$expected" ]]; }
check "the voice log holds one line for each" logged
printed() {
  [[ $(quorl voice-log | jq -r '.[] | "\(.kind) \(.text)"') == "$expected" ]] &&
    [[ $(quorl voice-log | jq -r '.[0] | "\(.project) \(.spoken) \(.mood)"') == "demo-app true happy" ]]
}
check "quorl voice-log prints them" printed

# --- quorlvox --check -----------------------------------------------------------------------------
status=0
quorlvox --check >"$tmp/check" || status=$?
healthy() {
  ((status == 0)) && ! grep -q '^FAIL' "$tmp/check" && [[ $(grep -c '^OK' "$tmp/check") -eq 12 ]] &&
    grep -q "^OK    running instance: PID $companionPid " "$tmp/check" &&
    grep -qx "OK    voice: engine flite: flite 2.2, voice kal16" "$tmp/check" &&
    grep -qF "OK    desktop entry: $root/usr/share/applications/ai.quenlow.quorlvox.desktop" "$tmp/check" &&
    grep -qF "OK    program: $root/usr/bin/quorlvox" "$tmp/check"
}
check "--check: a healthy setup, all OK, status 0" healthy
[[ $status -eq 0 ]] || cat "$tmp/check"

# brokenLink DESCRIPTION PATTERN ENV...: --check under that environment fails that link.
brokenLink() {
  local description=$1 pattern=$2 out status=0
  shift 2
  out=$(env "$@" "$root/usr/bin/quorlvox" --check) || status=$?
  if ((status == 1)) && grep -q "^FAIL  $pattern" <<<"$out" && grep -q 'Fix:' <<<"$out"; then
    return 0
  fi
  printf '%s\n' "$out" >&2
  return 1
}
mkdir -p "$tmp/empty-bin"
ln -s "$root/usr/bin/quorlvox" "$tmp/empty-bin/quorlvox-elsewhere"
echo "not a folder" >"$tmp/a-file"
check "--check: no bus" brokenLink "no bus" "session bus:" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus
check "--check: no desktop entry" brokenLink "no entry" "desktop entry:" XDG_DATA_DIRS=$tmp/nowhere
# Only the empty folder: a quorlvox installed in /usr/bin must not be found instead.
check "--check: a missing program" brokenLink "missing program" "program: 'quorlvox'" \
  PATH=$tmp/empty-bin
check "--check: an unwritable voice log" brokenLink "unwritable log" "voice log:" \
  XDG_DATA_HOME=$tmp/a-file/data
# The running quorlvox writes WAV files (QUORLVOX_WAV_DIR was set where quorl started it):
# --check says so from a shell without the variable, rather than trying the sound card.
runningWav() {
  local out
  out=$(env -u QUORLVOX_WAV_DIR quorlvox --check) &&
    grep -qxF "OK    running instance: PID $companionPid owns ai.quenlow.quorlvox; it writes WAV files into $tmp/wav with flite, voice kal16" <<<"$out" &&
    grep -qxF "OK    voice: engine flite: flite 2.2, voice kal16" <<<"$out" &&
    grep -qF "OK    audio output: WAV files into $tmp/wav, as the running quorlvox has it" <<<"$out"
}
check "--check: the running quorlvox's WAV folder, engine and voice, not the checking shell's output" runningWav

# --- quorlvox goes when asked --------------------------------------------------------------------
kill -TERM "$companionPid"
gone() { ! kill -0 "$companionPid" 2>/dev/null; }
check "the launched companion ends on SIGTERM" waitUntil 10 gone
companionPid=""

# audioTried OUT: the audio output line says that the sound server was asked: it names the
# one that answered, or (none in the private runtime folder) names the fix.
audioTried() {
  grep -Eq '^OK    audio output: (PulseAudio|PipeWire) .*default sink' <<<"$1" ||
    grep -q '^FAIL  audio output: no sound server answers.*Fix: start PipeWire' <<<"$1"
}
noDevice() {
  local out status=0
  out=$(env -u QUORLVOX_WAV_DIR quorlvox --check) || status=$?
  audioTried "$out" && { ((status == 1)) || grep -q '^OK    audio output' <<<"$out"; }
}
check "--check: with no quorlvox running and no WAV folder, the audio output is tried" noDevice

# A fix that needs root is given in the form that works here: as it is for root, through
# sudo where PATH has one, through su where it has none.
mkdir -p "$tmp/with-sudo"
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/with-sudo/sudo"
chmod +x "$tmp/with-sudo/sudo"
rootForm() { # rootForm PATH EXPECTED-FOR-A-USER
  local out expected=$2
  ((EUID != 0)) || expected="apt-get install speech-dispatcher"
  out=$(env -u QUORLVOX_WAV_DIR PATH="$1" SPEECHD_ADDRESS=unix_socket:$tmp/no-speech-dispatcher.sock \
    quorlvox --check --engine speech-dispatcher) || true
  grep -qF "FAIL  voice: cannot reach speech-dispatcher: " <<<"$out" &&
    grep -qF ". Fix: $expected, or use --engine espeak-ng" <<<"$out" || { echo "$out" >&2; false; }
}
check "--check: a fix that needs root, through su where there is no sudo" \
  rootForm "$root/usr/bin" "su -c 'apt-get install speech-dispatcher'"
check "--check: a fix that needs root, through sudo where there is one" \
  rootForm "$tmp/with-sudo:$root/usr/bin" "sudo apt-get install speech-dispatcher"

# A quorlvox that plays (started here without a WAV folder, and given no event, so that it
# says nothing): --check in a shell with QUORLVOX_WAV_DIR tries the sound card all the same.
env -u QUORLVOX_WAV_DIR quorlvox 2>/dev/null &
started+=("$!")
playingPid=$!
check "a quorlvox that plays starts" waitUntil 20 nameOwned
runningPlays() {
  local out
  out=$(QUORLVOX_WAV_DIR=$tmp/wav-of-the-shell quorlvox --check) || true
  grep -qxF "OK    running instance: PID $playingPid owns ai.quenlow.quorlvox; it plays through flite, voice kal16" <<<"$out" &&
    audioTried "$out" && grep -q '^[A-Z]*  *audio output: [a-z ]*, as the running quorlvox has it' <<<"$out" &&
    [[ ! -e $tmp/wav-of-the-shell ]]
}
check "--check: the running quorlvox plays through flite, whatever the checking shell's QUORLVOX_WAV_DIR" runningPlays
kill -TERM "$playingPid"
check "it ends on SIGTERM" waitUntil 10 nameFree

# --- no sound device: the settings file's WAV folder -------------------------------------------
# [voice] wav_folder puts the quorlvox that quorl starts into WAV mode, with no variable set.
mkdir -p "$XDG_CONFIG_HOME/quorlvox"
printf '[voice]\nwav_folder = ~/spoken\n' >"$XDG_CONFIG_HOME/quorlvox/quorlvox.conf"
unset QUORLVOX_WAV_DIR
quorl say "written, not played"
companionPid=$(launchedPid)
wavFromSettings() { [[ -s $HOME/spoken/0001-say.wav ]]; }
check "[voice] wav_folder: the quorlvox that quorl starts writes WAV files there" \
  waitUntil 20 wavFromSettings
loggedSpoken() {
  [[ $(quorl voice-log | jq -r '.[-1] | "\(.text) \(.spoken)"') == "written, not played true" ]]
}
check "and the voice log marks the sentence as spoken" waitUntil 20 loggedSpoken
settingsWav() {
  quorlvox --check |
    grep -qF "OK    running instance: PID $companionPid owns ai.quenlow.quorlvox; it writes WAV files into $HOME/spoken"
}
check "--check names that folder as the running quorlvox's" settingsWav
kill -TERM "$companionPid"
check "the launched companion ends on SIGTERM" waitUntil 10 gone
companionPid=""

summary
