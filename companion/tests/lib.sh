# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the end-to-end scripts beside it, once they have read their arguments: a
# temporary folder $tmp, every process a script starts stopped by its pid on the way out,
# one line per check, and the waits and the private session they all use.
# KEEP=1 keeps $tmp for a look afterwards.

tmp=$(mktemp -d)
started=() # every process the script starts, stopped by pid on the way out

# forget PID: a started process that has gone and been collected (wait), so that the way
# out does not signal its number, which may be another program's by then.
forget() {
  local kept=() pid
  for pid in "${started[@]}"; do [[ $pid == "$1" ]] || kept+=("$pid"); done
  started=("${kept[@]}")
}

# ours PID: the process is still a child of this script. One that ended and was collected
# may have left its number to another program, which the way out must not signal.
ours() { [[ $(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ') == "$$" ]]; }
stopStarted() {
  local pid
  for pid in "${started[@]}"; do ! ours "$pid" || kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
}
removeTmp() {
  [[ -n ${KEEP:-} ]] || rm -rf "$tmp"
  [[ -z ${KEEP:-} ]] || echo "kept $tmp"
}
# A script with more to undo defines its own cleanup, calling these two.
cleanup() {
  stopStarted
  removeTmp
}
trap cleanup EXIT
# A step outside a check that fails ends the script (set -e): say which one, so that such
# an end is never silent.
set -E
trap 'echo "stopped: ${BASH_SOURCE[0]##*/} line $LINENO: $BASH_COMMAND" >&2' ERR

passed=0
failed=0
check() { # check DESCRIPTION COMMAND...: one line per check
  local description=$1
  shift
  if "$@"; then
    printf 'ok   %s\n' "$description"
    passed=$((passed + 1))
  else
    printf 'FAIL %s\n' "$description"
    failed=$((failed + 1))
  fi
}
# The closing line, and the script's status: 0 when no check failed.
summary() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}

# shellcheck source=wait_until.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait_until.sh"

exited() { # true once the process has exited (a zombie still waiting for us counts)
  local state
  state=$(ps -o stat= -p "$1") || return 0
  [[ $state == Z* ]]
}

# privateSession [DATA-DIRS]: HOME, the XDG folders and the session bus address all in
# $tmp, so that nothing here reaches the user's own session or home; the system bus too
# (logind, which quorlvox reads), where no bus runs unless a test starts one; XDG_DATA_DIRS is
# DATA-DIRS, else $tmp/data-dirs. Makes HOME, the config folder and the runtime folder
# (0700); the data folders are left to the caller.
# shellcheck disable=SC2120 # DATA-DIRS may be left out
privateSession() {
  export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_DATA_DIRS=${1:-$tmp/data-dirs}
  export XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/runtime
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$tmp/system-bus
  mkdir -p "$HOME" "$XDG_CONFIG_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# companionSession: privateSession with the data folders and quorlvox's settings folder
# made, $settings the settings file, and speech-dispatcher, when a test asks for it, looked
# for where there is none.
companionSession() {
  privateSession
  mkdir -p "$XDG_DATA_HOME" "$XDG_DATA_DIRS" "$XDG_CONFIG_HOME/quorlvox"
  export SPEECHD_ADDRESS=unix_socket:$tmp/no-speech-dispatcher.sock
  # shellcheck disable=SC2034 # read by the scripts that call this
  settings=$XDG_CONFIG_HOME/quorlvox/quorlvox.conf
}

# startBus SOCKET: a private dbus-daemon listening on SOCKET, among the started processes,
# its pid in $bus; returns once it takes connections. Its address and its messages go to
# SOCKET.address and SOCKET.stderr.
startBus() {
  dbus-daemon --session --nofork --nopidfile --print-address --address="unix:path=$1" \
    >"$1.address" 2>"$1.stderr" &
  bus=$!
  started+=("$bus")
  waitUntil 10 test -s "$1.address" || {
    echo "dbus-daemon did not start: $(cat "$1.stderr")" >&2
    exit 1
  }
}

nameOwned() { # whether something owns ai.quenlow.quorlvox on the session bus
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:ai.quenlow.quorlvox 2>/dev/null | grep -q 'boolean true'
}
nameFree() { ! nameOwned; }
ownerPid() { # the process id of the owner of ai.quenlow.quorlvox; empty when there is none
  { dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:ai.quenlow.quorlvox 2>/dev/null ||
    true; } | awk '{print $2}'
}
# The process id of the quorlvox that quorl launched, once it has taken the name: quorl
# posts 1.5 s after the start, and a loaded machine may take longer to get that far.
launchedPid() {
  waitUntil 30 nameOwned || true
  ownerPid
}
# settle: waits until the quorlvox on the bus has nothing waiting and says nothing. quorlvox
# reads the bus while it synthesizes, so events sent back to back queue up (and an urgent
# one goes ahead of routine ones); a test of what each event says, in order, settles after
# each.
settle() {
  quiet() {
    [[ $(busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control \
      Status 2>/dev/null) =~ ^bxuss\ (true|false)\ [0-9]+\ 0\ \"\" ]]
  }
  waitUntil 30 quiet || true
}

# The looking tests' helpers: shell lines that last long enough to be reported, and what
# the voice log ($log) says of a sentence.
# makePrograms FOLDER NAME...: one program per NAME that sleeps 0.4 s and exits with its
# first argument (default 0), so that each line names a sentence of its own.
makePrograms() {
  local folder=$1 program
  shift
  mkdir -p "$folder"
  for program in "$@"; do
    printf '#!/bin/sh\nsleep 0.4\nexit "${1:-0}"\n' >"$folder/$program"
    chmod +x "$folder/$program"
  done
}
# fate REGEX: "spoken", or the reason, of the last voice log entry whose text matches.
fate() {
  [[ -f $log ]] || return 0
  jq -r --arg re "$1" 'select(.text | test($re)) | if .spoken then "spoken" else .reason end' \
    "$log" | tail -1
}
decided() { [[ -n $(fate "$1") ]]; }
fateIs() { # fateIs REGEX EXPECTED: waits for the entry, then compares
  waitUntil 30 decided "$1" || true
  [[ $(fate "$1") == "$2" ]] || {
    echo "  $1: $(fate "$1"), expected $2" >&2
    return 1
  }
}
# startQuorlvox [ENV-ARGS...]: quorlvox in WAV mode with --verbose (to $tmp/quorlvox.out),
# through env with ENV-ARGS; its pid in $companion, once it owns the name.
startQuorlvox() {
  env "$@" quorlvox --wav "$tmp/wav" --verbose >"$tmp/quorlvox.out" 2>&1 &
  companion=$!
  started+=("$companion")
  waitUntil 20 nameOwned
}
