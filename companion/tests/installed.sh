#!/usr/bin/env bash
# End to end against an installed tree: a DESTDIR install of the build (prefix /usr),
# its share/applications on XDG_DATA_DIRS and its bin on PATH, a private session bus.
# quorl launches quorlvox from the installed desktop entry (in WAV mode through
# QUORLVOX_WAV_DIR), the events are spoken and logged, quorl voice-log prints them, and
# quorlvox --check reports the healthy setup and each broken link.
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

ownerPid() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:ai.quenlow.quorlvox 2>/dev/null |
    awk '{print $2}'
}
log=$XDG_DATA_HOME/QuorlVox/voice-log.jsonl
entries() { [[ -f $log ]] && (($(wc -l <"$log") >= $1)); }

# --- quorl starts the installed quorlvox, which speaks and logs ---------------------------------
# The events come from a project folder of the test's own, a repository of its own, so that
# a repository around the temporary folder does not name it.
mkdir -p "$tmp/projects/demo-app/.git"
cd "$tmp/projects/demo-app"
check "before the first event no companion runs" test -z "$(ownerPid)"
quorl say "hello from the installed tree" --mood happy
companionPid=$(ownerPid)
launched() { [[ -n $companionPid ]] && [[ $(readlink "/proc/$companionPid/exe") == "$root/usr/bin/quorlvox" ]]; }
check "quorl say launches the installed quorlvox from its desktop entry" launched
quorl command --status 2 --seconds 42 -- make test
echo '{"hook_event_name":"Stop","session_id":"e2e"}' | quorl hook
waitUntil 20 entries 3 || true
wavs() { [[ $(cd "$tmp/wav" && ls) == $'0001-say.wav\n0002-command.wav\n0003-claude.wav' ]]; }
check "say, command and hook events are synthesized into WAV files" wavs
expected='say hello from the installed tree
command make test failed with status 2 after 42 seconds
claude demo app: Claude is done'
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
  ((status == 0)) && ! grep -q '^FAIL' "$tmp/check" && [[ $(grep -c '^OK' "$tmp/check") -eq 8 ]] &&
    grep -q "^OK    running instance: PID $companionPid " "$tmp/check" &&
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
noDevice() {
  local out status=0
  out=$(env -u QUORLVOX_WAV_DIR quorlvox --check) || status=$?
  # No sound card here: the audio link names it. A machine with one says OK.
  if grep -q '^OK    audio output' <<<"$out"; then return 0; fi
  ((status == 1)) && grep -q '^FAIL  audio output: cannot be opened' <<<"$out"
}
check "--check: without --wav the audio output is tried and, when it fails, named" noDevice

# --- quorlvox goes when asked --------------------------------------------------------------------
kill -TERM "$companionPid"
gone() { ! kill -0 "$companionPid" 2>/dev/null; }
check "the launched companion ends on SIGTERM" waitUntil 10 gone
companionPid=""

summary
