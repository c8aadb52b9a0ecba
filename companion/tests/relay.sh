#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: events of another machine reach the desktop's quorlvox through a relay, and
# nothing else crosses. Two private session buses on this machine, "desktop" and
# "remote", each with folders of its own: the desktop runs quorlvox (WAV mode), the remote
# runs quorlvox --relay, and between them the desktop's socket is forwarded by a real
# ssh -R to an sshd that this script starts on 127.0.0.1 (its own host key,
# authorized_keys and configuration; nothing of ~/.ssh is used), or reached directly
# where sshd cannot run. sshd's configuration is stock as far as forwarding goes (no
# StreamLocalBindUnlink), and the remote's relay runs in a UTS namespace named "devhost"
# where one can be had. A third bus stands for a container, with the desktop's socket
# folder bind-mounted in a mount namespace of its own, named "box".
#
# The README's recipe, command by command, as run here: "systemctl --user enable --now
# quorlvox" and "... quorlvox-relay" become the commands those units run (no systemd
# user manager here); ssh gets -F with this script's configuration for "devhost" and -N,
# since the script runs the remote's commands itself, in the remote's environment;
# /run/user/1000 is the remote's $XDG_RUNTIME_DIR; "podman run -v ..." is the bind mount.
# usage: relay.sh PATH-TO-quorlvox PATH-TO-quorl
set -euo pipefail

companion=$(realpath "${1:?usage: relay.sh PATH-TO-quorlvox PATH-TO-quorl}")
quorl=$(realpath "${2:?usage: relay.sh PATH-TO-quorlvox PATH-TO-quorl}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
stranger="" # the throwaway user of the last part, removed on the way out

cleanup() {
  stopStarted
  [[ -z $stranger ]] || userdel "$stranger" 2>/dev/null || true
  chmod -R u+rwX "$tmp" 2>/dev/null || true
  removeTmp
}

status=""
stop() { # stop PID: SIGTERM, and waits until it has gone; its exit status in $status
  kill -TERM "$1" 2>/dev/null || true
  waitUntil 10 exited "$1" || true
  status=timeout
  if exited "$1"; then
    status=0
    wait "$1" 2>/dev/null || status=$?
    forget "$1"
  fi
}
killNow() { # killNow PID: SIGKILL, and collected
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  forget "$1"
}
mark() { wc -l <"$1"; } # mark FILE: the lines it holds so far
# since FILE MARK PATTERN: a line matching the pattern came after the mark
since() { tail -n +$(($2 + 1)) "$1" | grep -q "$3"; }

# The programs by name, as the README's commands call them.
bin=$tmp/bin
mkdir -p "$bin"
ln -s "$companion" "$bin/quorlvox"
ln -s "$quorl" "$bin/quorl"

# Nothing here may reach the user's own session or home.
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/no-runtime DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus
unset QUORLVOX_WAV_DIR
desk=$tmp/desktop
remote=$tmp/remote
box=$tmp/container
for side in "$desk" "$remote" "$box"; do
  mkdir -p "$side/home" "$side/data/applications" "$side/config"
  mkdir -m 700 "$side/run"
done
# execOn SIDE COMMAND...: becomes the command, in that side's environment. Started with &
# it runs in a subshell of its own, which it replaces, so that $! is the command's pid.
execOn() {
  local side=$1
  shift
  exec env HOME="$side/home" XDG_RUNTIME_DIR="$side/run" XDG_DATA_HOME="$side/data" \
    XDG_DATA_DIRS="$side/data" XDG_CONFIG_HOME="$side/config" QUORLVOX_WAV_DIR="$side/wav" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$side/bus" PATH="$bin:$PATH" "$@"
}
runOn() { (execOn "$@"); }
onDesktop() { runOn "$desk" "$@"; }
onRemote() { runOn "$remote" "$@"; }

for side in "$desk" "$remote"; do
  startBus "$side/bus"
done

# On the remote, a desktop entry whose program leaves a mark: quorl there must never start
# a companion while the relay owns the name.
printf '#!/bin/sh\n: >"%s/launched"\n' "$remote" >"$remote/would-launch"
chmod +x "$remote/would-launch"
printf '[Desktop Entry]\nType=Application\nName=QuorlVox\nExec=%s\n' "$remote/would-launch" \
  >"$remote/data/applications/ai.quenlow.quorlvox.desktop"

socket=$desk/run/quorlvox/events.sock
log=$desk/data/QuorlVox/voice-log.jsonl
heard() { [[ -f $log ]] && jq -r .text "$log"; }
hasHeard() { heard | grep -qxF "$1"; }
heardAll() { # heardAll TEXT...: each text is in the desktop's voice log
  local text
  for text in "$@"; do waitUntil 30 hasHeard "$text" || return 1; done
}
heardInOrder() { # heardInOrder TEXT...: in the log, in this order
  heardAll "$@" || return 1
  diff <(printf '%s\n' "$@") <(heard | grep -xF -f <(printf '%s\n' "$@")) >&2
}
spoken() { # spoken TEXT: logged, and as spoken
  heardAll "$1" &&
    [[ $(jq -r --arg t "$1" 'select(.text == $t) | .spoken' "$log" | tail -n 1) == true ]]
}

# The desktop's quorlvox, as "systemctl --user enable --now quorlvox" runs it.
desktopPid=""
startDesktop() { # startDesktop [OPTION...]
  execOn "$desk" quorlvox --verbose "$@" >>"$desk/quorlvox.out" 2>>"$desk/quorlvox.err" &
  desktopPid=$!
  started+=("$desktopPid")
  waitUntil 10 test -S "$socket"
}
stopDesktop() {
  stop "$desktopPid"
  waitUntil 10 test ! -e "$socket"
}

# --- sshd on 127.0.0.1, with keys and configuration of its own ---------------------------------
ssh=$tmp/ssh
mkdir -m 700 "$ssh"
user=$(id -un)
sshdPid=""
sshdProblem=""
remoteSocket=$socket # without sshd, the relay writes to the desktop's socket directly
if ! command -v sshd >/dev/null && [[ ! -x /usr/sbin/sshd ]]; then
  sshdProblem="sshd is not installed (Debian's openssh-server)"
elif ! command -v ssh ssh-keygen >/dev/null; then
  sshdProblem="ssh or ssh-keygen is not installed (Debian's openssh-client)"
else
  ssh-keygen -q -t ed25519 -N '' -C quorl-test-host -f "$ssh/host_key"
  ssh-keygen -q -t ed25519 -N '' -C quorl-test-client -f "$ssh/client_key"
  cp "$ssh/client_key.pub" "$ssh/authorized_keys"
  sshd=(/usr/sbin/sshd -D -e -f "$ssh/sshd_config")
  if ((EUID == 0)) && [[ ! -d /run/sshd ]]; then
    # sshd run by root wants /run/sshd, which the system's sshd service makes; a mount
    # namespace with a /run of its own gives it one without touching the system's.
    sshd=(unshare --mount --propagation private sh -c \
      'mount -t tmpfs -o mode=755 quorl-test /run && mkdir /run/sshd && exec "$@"' sh "${sshd[@]}")
  fi
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    # A stock sshd_config as far as forwarding goes: no StreamLocalBindUnlink, so sshd
    # leaves the forwarded socket behind when a connection ends, and will not replace it.
    cat >"$ssh/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh/host_key
AuthorizedKeysFile $ssh/authorized_keys
PidFile none
AllowUsers $user
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
PermitUserRC no
PermitUserEnvironment no
AllowStreamLocalForwarding yes
EOF
    "${sshd[@]}" 2>"$ssh/sshd.log" &
    sshdPid=$!
    if waitUntil 10 grep -q 'Server listening' "$ssh/sshd.log" 2>/dev/null; then break; fi
    stop "$sshdPid"
    sshdPid=""
  done
  if [[ -z $sshdPid ]]; then
    sshdProblem="sshd did not start: $(tail -n 1 "$ssh/sshd.log")"
  else
    started+=("$sshdPid")
    echo "[127.0.0.1]:$port $(cat "$ssh/host_key.pub")" >"$ssh/known_hosts"
    # "devhost" for the desktop's ssh. The keys and files are this script's; the rest
    # keeps ssh from asking anything or looking anywhere else.
    cat >"$ssh/config" <<EOF
Host devhost devhost-configured
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $ssh/client_key
  IdentitiesOnly yes
  IdentityAgent none
  UserKnownHostsFile $ssh/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ControlMaster no
  ControlPath none
  ExitOnForwardFailure yes
Host devhost-configured
  RemoteForward $remote/run/quorlvox-events.sock \${XDG_RUNTIME_DIR}/quorlvox/events.sock
EOF
    remoteSocket=$remote/run/quorlvox-events.sock
  fi
fi
if [[ -n $sshdProblem ]]; then
  echo "NOTE: $sshdProblem; the relay writes to the desktop's socket directly, without ssh"
fi

# --- The recipe ---------------------------------------------------------------------------------
startDesktop
desktopStarted() { grep -q "event socket: listening on $socket" "$desk/quorlvox.out"; }
check "the desktop's quorlvox listens on \$XDG_RUNTIME_DIR/quorlvox/events.sock" desktopStarted
modes() { [[ $(stat -c %a "$desk/run/quorlvox") == 700 && $(stat -c %a "$socket") == 600 ]]; }
check "its socket is 0600, in a folder of mode 0700" modes

sshPid=""
connectSsh() { # the README's ssh -R command, run on the desktop
  execOn "$desk" bash -c 'exec ssh -F "$0" -N -R "$1:$XDG_RUNTIME_DIR/quorlvox/events.sock" devhost' \
    "$ssh/config" "$remoteSocket" 2>>"$ssh/client.log" &
  sshPid=$!
  started+=("$sshPid")
}
if [[ -n $sshdPid ]]; then
  connectSsh
  forwarded() { [[ -S $remoteSocket ]]; }
  check "ssh -R makes the forwarded socket on the remote" waitUntil 15 forwarded
  check "the forwarded socket is 0600" test "$(stat -c %a "$remoteSocket" 2>/dev/null)" = 600
fi

relayPid=""
: >"$remote/relay.out"
# The remote is a machine of another name where a UTS namespace can be had: its
# sentences on the desktop are led by "devhost".
named=()
lead=""
if unshare --uts sh -c 'hostname devhost' 2>/dev/null; then
  named=(unshare --uts sh -c 'hostname devhost && exec "$@"' sh)
  lead="devhost: "
else
  echo "NOTE: no UTS namespace here; the remote has the desktop's host name, and no sentence names it"
fi
startRelay() { # on the remote: quorlvox --relay "$XDG_RUNTIME_DIR/quorlvox-events.sock" &
  local before
  before=$(mark "$remote/relay.out")
  # With ssh, $remoteSocket is the remote's $XDG_RUNTIME_DIR/quorlvox-events.sock.
  execOn "$remote" "${named[@]}" bash -c 'exec quorlvox --relay "$0" --verbose' "$remoteSocket" \
    >>"$remote/relay.out" 2>>"$remote/relay.err" &
  relayPid=$!
  started+=("$relayPid")
  waitUntil 10 since "$remote/relay.out" "$before" "^relaying events to $remoteSocket"
}
startRelay
# The agent works in a project folder on the remote, a repository of its own (so that a
# repository around the temporary folder does not name it), in one of its subfolders.
mkdir -p "$remote/home/webshop/.git" "$remote/home/webshop/backend"
cd "$remote/home/webshop/backend"
onRemote quorl say "hello from devhost"
onRemote quorl command --status 2 --seconds 42 -- make test
echo '{"hook_event_name":"Stop","session_id":"remote"}' | onRemote quorl hook
check "quorl say, command and hook on the remote are logged by the desktop's quorlvox, in order" \
  heardInOrder "hello from devhost" "${lead}make test failed" \
    "${lead}Claude is done"
wavs() { [[ $(ls "$desk/wav") == $'0001-say.wav\n0002-command.wav\n0003-claude.wav' ]]; }
check "and spoken into WAV files there" wavs
voiceLog() { [[ $(onDesktop quorl voice-log | jq -r '.[].kind' | paste -sd ' ') == "say command claude" ]]; }
check "quorl voice-log on the desktop prints them" voiceLog
check "the events went through the forwarded socket" \
  grep -q "^connected to $remoteSocket" "$remote/relay.out"
relayAlone() {
  [[ ! -e $remote/launched && ! -e $remote/wav && ! -e $remote/data/QuorlVox ]] &&
    ! pgrep -P "$relayPid" >/dev/null
}
check "on the remote quorl starts no companion; the relay speaks nothing and logs nothing" relayAlone

# --- A relay restarted mid-stream, the desktop away, the tunnel dropped ---------------------------
# While the relay runs, what has reached it waits in its queue (at most 100 lines) until the
# desktop answers; a relay that stops keeps its queue in a file for the next one. Events
# posted while no relay runs at all have nobody to hear them, and none are posted then.
restartRelay() {
  stop "$relayPid"
  startRelay
}
onRemote quorl say "stream 1"
onRemote quorl say "stream 2"
onRemote quorl say "stream 3"
restartRelay
onRemote quorl say "stream 4"
onRemote quorl say "stream 5"
check "a relay restarted mid-stream loses nothing" \
  heardInOrder "stream 1" "stream 2" "stream 3" "stream 4" "stream 5"

stopDesktop
before=$(mark "$remote/relay.out")
for i in 1 2 3; do onRemote quorl say "while the desktop is away $i"; done
check "with the desktop away, the relay queues what comes" \
  waitUntil 20 since "$remote/relay.out" "$before" '^queued; 3 waiting'
stop "$relayPid"
kept=$remote/run/quorlvox/relay-queue.jsonl
keptFile() { [[ $(stat -c %a "$kept") == 600 && $(wc -l <"$kept") -eq 3 ]]; }
check "a relay that stops keeps its queue in a 0600 file" keptFile
startRelay
check "the next relay takes the kept queue" grep -q '^took 3 waiting events' "$remote/relay.out"
onRemote quorl say "while the desktop is away 4"
startDesktop
check "once the desktop is back, the queue is delivered in order, nothing lost" \
  heardInOrder "stream 5" "while the desktop is away 1" "while the desktop is away 2" \
  "while the desktop is away 3" "while the desktop is away 4"

stopDesktop
before=$(mark "$remote/relay.out")
for i in $(seq 1 105); do onRemote quorl say "bound $i"; done
drops() {
  [[ $(tail -n +$((before + 1)) "$remote/relay.out" | grep -c '^dropped the oldest waiting') -eq 5 ]]
}
check "past 100 waiting, the relay drops the oldest" waitUntil 20 drops
startDesktop
keptNewest() {
  # Each of the newest 100 reaches the desktop's quorlvox: said, or dropped from its own
  # queue (which the voice log tells as one entry per run).
  heardAll "bound 105" &&
    diff <(seq 6 105 | sed 's/^/bound /') <(grep -E '^(start|dropped) say: bound [0-9]+$' \
      "$desk/quorlvox.out" | sed -E 's/^[a-z]+ say: //' | sort -t ' ' -k 2 -n) >&2
}
check "and hands on the newest 100" keptNewest

if [[ -n $sshdPid ]]; then
  # sshd leaves its socket behind and will not bind over it; the relay removes it once
  # nobody listens there, so that each new ssh -R can make it anew: twice in a row, from
  # the command line and from ~/.ssh/config, with an event waiting across the first.
  stop "$sshPid"
  onRemote quorl say "over a new connection"
  check "ssh gone: the relay removes the socket that sshd left behind" \
    waitUntil 20 test ! -e "$remoteSocket"
  connectSsh
  check "the tunnel made again with ssh -R: the waiting event follows" \
    heardAll "over a new connection"
  stop "$sshPid"
  waitUntil 20 test ! -e "$remoteSocket" || true
  execOn "$desk" ssh -F "$ssh/config" -N devhost-configured 2>>"$ssh/client.log" &
  sshPid=$!
  started+=("$sshPid")
  waitUntil 15 test -S "$remoteSocket" || true
  start=$EPOCHREALTIME
  onRemote quorl say "over the third connection"
  check "and again from ~/.ssh/config: the first event after it is heard" \
    heardAll "over the third connection"
  echo "  the first event after a reconnect heard in $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }') s"
  check "ssh warned of no forwarding that failed" bash -c '! grep -q "forwarding failed" "$0"' "$ssh/client.log"

  # ssh waits for its forwarded connections before it returns, so the relay connects only
  # while something waits and lets go once the desktop has taken it: an ssh -R with a
  # remote command returns as the command ends, another ssh to a host with RemoteForward
  # in ~/.ssh/config ends too, and so does a login at logout, each with the relay
  # connected through its forward while the event it sent was handed on.
  stop "$sshPid"
  waitUntil 20 test ! -e "$remoteSocket" || true
  cat >"$remote/env.sh" <<EOF
export HOME="$remote/home" XDG_RUNTIME_DIR="$remote/run" XDG_DATA_HOME="$remote/data"
export XDG_CONFIG_HOME="$remote/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$remote/bus"
export PATH="$bin:\$PATH"
EOF
  sshFrom() { # sshFrom IN OUT ARGUMENT...: the desktop's ssh, reading IN, writing OUT; $sshPid
    local in=$1 out=$2
    shift 2
    execOn "$desk" ssh -F "$ssh/config" "$@" <"$in" >"$out" 2>>"$ssh/client.log" &
    sshPid=$!
    started+=("$sshPid")
  }
  seconds() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }
  returned() { # returned OUT TEXT: ssh has ended with status 0, and printed TEXT
    local code=0
    waitUntil 30 exited "$sshPid" || return 1
    wait "$sshPid" || code=$?
    forget "$sshPid"
    ((code == 0)) && [[ $(tr -d '\r' <"$1") == *"$2"* ]]
  }
  before=$(mark "$remote/relay.out")
  start=$EPOCHREALTIME
  sshFrom /dev/null "$tmp/command.out" -R "$remoteSocket:$socket" devhost \
    ". $remote/env.sh; quorl say 'from an ssh command'; sleep 2; echo ended"
  connectedThrough() { since "$remote/relay.out" "$before" "^connected to $remoteSocket"; }
  check "ssh -R with a remote command: the relay connects through its forward" \
    waitUntil 20 connectedThrough
  check "and ssh returns as the command ends" returned "$tmp/command.out" ended
  echo "  ssh -R with a command of 2 seconds returned after $(seconds "$start") s"
  check "the event it sent is heard at the desk" heardAll "from an ssh command"

  waitUntil 20 test ! -e "$remoteSocket" || true
  before=$(mark "$remote/relay.out")
  start=$EPOCHREALTIME
  sshFrom /dev/null "$tmp/configured.out" devhost-configured \
    ". $remote/env.sh; quorl say 'through the configured forward'; sleep 2; echo second"
  check "a second connection, forwarded by ~/.ssh/config: ssh returns as its command ends" \
    returned "$tmp/configured.out" second
  echo "  ssh with RemoteForward and a command of 2 seconds returned after $(seconds "$start") s"
  check "and its event is heard" heardAll "through the configured forward"
  check "through that forward" connectedThrough

  waitUntil 20 test ! -e "$remoteSocket" || true
  mkfifo "$tmp/typed"
  exec {typed}<>"$tmp/typed"
  before=$(mark "$remote/relay.out")
  sshFrom "$tmp/typed" "$tmp/login.out" -tt devhost-configured
  # Typed at the prompt, not ahead of it: the line editor may drop keys typed before.
  prompted() { [[ -f $tmp/login.out ]] && tr -d '\r' <"$tmp/login.out" | tail -n 1 | grep -q '[#$] $'; }
  waitUntil 20 prompted || true
  # The login shell is this user's own: it keeps no history of the test in their home.
  printf 'unset HISTFILE; . %s; quorl say "from a login"\n' "$remote/env.sh" >&"$typed"
  check "a login with the forward: its event is heard" heardAll "from a login"
  check "with the relay connected through the forward" connectedThrough
  printf 'sleep 1; exit\n' >&"$typed"
  loggedOut() { waitUntil 30 exited "$sshPid"; }
  check "and ssh returns at logout" loggedOut
  stop "$sshPid"
  exec {typed}>&-

  # While no quorlvox listens on the desktop, each try through the forward makes the
  # desktop's ssh write "connect to ... failed" on its terminal: the relay tries again
  # with the next event, not on a timer.
  waitUntil 20 test ! -e "$remoteSocket" || true
  execOn "$desk" ssh -F "$ssh/config" -N devhost-configured 2>>"$ssh/client.log" &
  sshPid=$!
  started+=("$sshPid")
  waitUntil 15 test -S "$remoteSocket" || true
  stopDesktop
  sshTold() { grep -c 'connect to .* port -2 failed' "$ssh/client.log" || true; }
  toldBefore=$(sshTold)
  onRemote quorl say "while nobody listens at the desk"
  told() { (($(sshTold) > toldBefore)); }
  check "an event while nobody listens at the desk: the desktop's ssh tells of the try" \
    waitUntil 20 told
  toldAgain() { (($(sshTold) > toldBefore + 1)); }
  quietAfter() { ! waitUntil 5 toldAgain; }
  check "and of no other try in the 5 seconds after" quietAfter
  startDesktop
  onRemote quorl say "once the desk listens again"
  check "the next event hands on both, in order" \
    heardInOrder "while nobody listens at the desk" "once the desk listens again"

  # quorlvox --check on the relay host: the relay, its socket and the desktop at its other
  # end, where a machine without sound would fail the audio output.
  relayCheck() { # relayCheck STATUS PATTERN...: --check on the remote exits so, printing each
    local out status=0 pattern
    out=$(onRemote env -u QUORLVOX_WAV_DIR PULSE_SERVER=unix:/nonexistent quorlvox --check 2>&1) ||
      status=$?
    [[ $status == "$1" ]] || { printf '%s\n(status %s)\n' "$out" "$status" >&2; return 1; }
    shift
    for pattern in "$@"; do
      grep -q "$pattern" <<<"$out" || { printf '%s\n(no %s)\n' "$out" "$pattern" >&2; return 1; }
    done
  }
  check "--check on the relay host: the relay, its forwarded socket, the desktop, nothing waiting" \
    relayCheck 0 "^OK    running instance: PID $relayPid .*: a quorlvox --relay" \
    "^OK    relay socket: $remoteSocket, listened on here" \
    "^OK    desktop: its quorlvox greets through $remoteSocket" "^OK    waiting events: none" \
    "^SKIP  audio output: events of this machine are said at the desktop"
  stopDesktop
  before=$(mark "$remote/relay.out")
  onRemote quorl say "while --check looks"
  waitUntil 20 since "$remote/relay.out" "$before" '^not connected' || true
  check "--check on the relay host with the desktop's quorlvox stopped: fails, with the fix" \
    relayCheck 1 "^FAIL  desktop: the connection was closed before any greeting.*Fix: run quorlvox on the desktop" \
    "^OK    waiting events: 1 not yet taken by the desktop; they go once the desktop answers"
  startDesktop
  onRemote quorl say "after --check"
  check "and once it runs again, the event that waited follows with the next" \
    heardInOrder "while --check looks" "after --check"
fi

# --- A relay that survives -------------------------------------------------------------------------
# SIGHUP, as the end of the terminal session it was started from sends it, or the README's
# reload line: the relay goes on.
kill -HUP "$relayPid"
onRemote quorl say "after a hang-up"
survived() { heardAll "after a hang-up" && ! exited "$relayPid"; }
check "SIGHUP does not end the relay" survived

# Started with "&" in an ssh session with a terminal, the relay outlives the session: the
# hang-up at its end does not end it.
if [[ -n $sshdPid ]]; then
  stop "$relayPid"
  rm -f "$remote/session.pid"
  before=$(mark "$remote/relay.out")
  cat >"$remote/session.sh" <<EOF
export HOME="$remote/home" XDG_RUNTIME_DIR="$remote/run" XDG_DATA_HOME="$remote/data"
export XDG_CONFIG_HOME="$remote/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$remote/bus"
export PATH="$bin:\$PATH"
quorlvox --relay "$remoteSocket" --verbose >>"$remote/relay.out" 2>>"$remote/relay.err" &
echo \$! >"$remote/session.pid"
exec sleep 600
EOF
  execOn "$desk" ssh -F "$ssh/config" -tt devhost sh "$remote/session.sh" </dev/null >/dev/null 2>&1 &
  session=$!
  started+=("$session")
  waitUntil 15 test -s "$remote/session.pid" || true
  relayPid=$(cat "$remote/session.pid" 2>/dev/null || echo 0)
  started+=("$relayPid")
  waitUntil 10 since "$remote/relay.out" "$before" "^relaying events to" || true
  stop "$session"
  hungUp() { since "$remote/relay.out" "$before" '^SIGHUP'; }
  check "the end of an ssh session hangs up on the relay started in it" waitUntil 20 hungUp
  onRemote quorl say "after the ssh session"
  outlived() { heardAll "after the ssh session" && kill -0 "$relayPid" 2>/dev/null; }
  check "and the relay outlives the session" outlived
  stop "$relayPid"
  startRelay
fi

# A desktop that stops reading, and is then killed: what it had not taken is handed on
# again to the next one.
kill -STOP "$desktopPid"
for i in 1 2 3; do onRemote quorl say "unread $i"; done
unread() { [[ -f $kept && $(grep -c '"unread' "$kept") -eq 3 ]]; }
waitUntil 20 unread || true
killNow "$desktopPid"
startDesktop
onRemote quorl say "after the restart"
check "events written to a desktop that was killed before it read them go again with the next" \
  heardInOrder "unread 1" "unread 2" "unread 3" "after the restart"

# Killed outright, a relay has its queue in the file already, and the file stays until it
# is handed on: killed twice before the desktop is back, nothing is lost.
stopDesktop
for i in 1 2; do onRemote quorl say "kept through a kill $i"; done
keptTwo() { [[ -f $kept && $(grep -c 'kept through a kill' "$kept") -eq 2 ]]; }
check "the relay keeps what waits in its file as it comes" waitUntil 10 keptTwo
killNow "$relayPid"
startRelay
killNow "$relayPid"
check "a relay killed after taking the kept file leaves it in place" keptTwo
startDesktop
startRelay
check "and the next relay hands it on as it starts" heardAll "kept through a kill 1" "kept through a kill 2"

# A quorlvox that quorl started here, on a machine without a sound device, gives way to a
# relay started afterwards.
stop "$relayPid"
execOn "$remote" env -u QUORLVOX_WAV_DIR PULSE_SERVER=unix:/nonexistent ALSA_CONFIG_PATH=/dev/null \
  quorlvox --verbose >"$remote/soundless.out" 2>"$remote/soundless.err" &
soundless=$!
started+=("$soundless")
waitUntil 10 grep -q '^listening as' "$remote/soundless.out"
startRelay
onRemote quorl say "after the takeover"
tookOver() { heardAll "after the takeover" && waitUntil 10 exited "$soundless"; }
check "a relay takes over from a quorlvox without sound, which stops" tookOver

# --- In a container ------------------------------------------------------------------------------
# The desktop's socket folder bind-mounted at /run/quorlvox and the README's commands run
# "inside", in a mount namespace with a /run of its own; where none can be made, the
# folder by its own path.
folder=/run/quorlvox
if ! ((EUID == 0)) || ! unshare --mount --propagation private true 2>/dev/null; then
  folder=$desk/run/quorlvox
  echo "NOTE: no mount namespace here; the container's relay uses the desktop's folder by its own path"
fi
cat >"$box/inside.sh" <<EOF
set -eu
if [ "$folder" = /run/quorlvox ]; then
  mount -t tmpfs -o mode=755 quorl-test /run
  mkdir /run/quorlvox
  mount --bind "$desk/run/quorlvox" /run/quorlvox
  hostname box
  # A project that only the container sees: the desktop could not look it up.
  mkdir -p /run/src/shop/.git /run/src/shop/api
  cd /run/src/shop/api
fi
export DBUS_SESSION_BUS_ADDRESS=\$(dbus-daemon --session --fork --print-address)
echo "\$DBUS_SESSION_BUS_ADDRESS" >"$box/bus.address"
quorlvox --relay $folder/events.sock --verbose >"$box/relay.out" 2>&1 &
echo \$! >"$box/relay.pid"
until grep -q '^relaying' "$box/relay.out"; do sleep 0.05; done
quorl say "hello from the container"
echo '{"hook_event_name":"Stop","session_id":"box"}' | quorl hook
wait
EOF
boxNamespaces=(--mount --propagation private)
[[ $folder != /run/quorlvox ]] || boxNamespaces+=(--uts)
execOn "$box" unshare "${boxNamespaces[@]}" sh "$box/inside.sh" 2>"$box/inside.err" &
started+=($!)
waitUntil 10 test -s "$box/relay.pid" || true
boxRelay=$(cat "$box/relay.pid" 2>/dev/null || echo "")
boxBus=""
if waitUntil 10 test -s "$box/bus.address"; then
  boxBus=$(dbus-send --bus="$(cat "$box/bus.address")" --print-reply=literal \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.DBus | awk '{print $2}')
fi
[[ -z $boxBus ]] || started+=("$boxBus")
[[ -z $boxRelay ]] || started+=("$boxRelay")
check "from a container with the socket's folder bind-mounted" heardAll "hello from the container"
if [[ $folder == /run/quorlvox ]]; then
  # The only project active: its name does not lead, but the voice log has it.
  boxProject() {
    heardAll "box: Claude is done" &&
      [[ $(jq -r 'select(.text == "box: Claude is done") | .project' "$log") == shop ]]
  }
  check "named by the container's host name, with the project it found inside" boxProject
fi
inBox() { # inBox COMMAND...: in the container's environment and on its bus
  env HOME="$box/home" XDG_RUNTIME_DIR="$box/run" XDG_DATA_HOME="$box/data" \
    DBUS_SESSION_BUS_ADDRESS="$(cat "$box/bus.address")" PATH="$bin:$PATH" "$@"
}
stopDesktop
inBox quorl say "kept in the container"
boxKept() { grep -q 'kept in the container' "$box/run/quorlvox/relay-queue.jsonl" 2>/dev/null; }
check "with the desktop away, the container's relay keeps its queue in its runtime folder" \
  waitUntil 20 boxKept
startDesktop
check "and hands it on once the desktop is back" heardAll "kept in the container"
inBox quorl say "the container again"
check "the desktop's quorlvox restarted: its new socket is reached through the mount" \
  heardAll "the container again"
# Stopped here, so that the shell "inside" collects them.
for pid in $boxRelay $boxBus; do stop "$pid"; done

# --- Nothing on the socket but event lines ---------------------------------------------------------
# hand FILE: writes the file to the desktop's socket as one connection.
hand() { socat -u "OPEN:$1" "UNIX-CONNECT:$socket"; }
leftAfter() { # leftAfter N: the desktop's quorlvox saw a connection end after N events
  waitUntil 60 grep -q "left after $1 event" "$desk/quorlvox.out"
}

{
  printf 'not json\n{}\n[{"kind":"say"}]\n{"kind":1}\n"say"\n\xff\xfe\x00\x01\n\n'
  printf '{"kind":"say","text":"after the junk"}\n{"kind":"say","text":"cut off'
} >"$tmp/junk"
hand "$tmp/junk"
check "junk lines are dropped, the event among them is spoken" spoken "after the junk"
junkTold() {
  grep -qF "dropped 7 lines from process" "$desk/quorlvox.err" &&
    grep -qF "(6 not an event record, 1 cut off at the end); took 1 event" "$desk/quorlvox.err"
}
check "and they are counted and told" waitUntil 10 junkTold
check "a line cut off at the end is not taken" bash -c '! grep -q "cut off" "$0"' "$log"

# A relay that was stopped or lost its connection before the desktop's answer came hands
# its lines on again, and the desktop may have taken them already (from the closed
# connection's buffer): an event of an id taken lately is counted as taken, not said again.
printf '{"host":"devhost","id":"00c0ffee00c0ffee","project":""}\t{"kind":"say","text":"only once"}\n' \
  >"$tmp/once"
hand "$tmp/once"
hand "$tmp/once"
echo '{"kind":"say","text":"after the repeat"}' >"$tmp/repeat"
hand "$tmp/repeat"
once() { heardAll "after the repeat" && [[ $(heard | grep -cxF "only once") -eq 1 ]]; }
check "an event handed on twice, on two connections, is said once" once
check "and the second time counted as taken before" \
  grep -q "left after 0 events and 0 dropped lines, 1 event taken before" "$desk/quorlvox.out"

hwm() { awk '/^VmHWM/ { print $2 }' "/proc/$desktopPid/status"; }
before=$(hwm)
{
  head -c $((100 * 1024 * 1024)) /dev/zero | tr '\0' a
  printf '\n{"kind":"say","text":"after the long line"}\n'
} | socat -u - "UNIX-CONNECT:$socket"
check "a 100 MB line is dropped and the next line spoken" spoken "after the long line"
longTold() { grep -qF "(1 longer than 1048576 bytes); took 1 event" "$desk/quorlvox.err"; }
check "and it is counted and told" waitUntil 10 longTold
after=$(hwm)
echo "  the desktop's quorlvox at its peak: ${before} kB before the 100 MB line, ${after} kB after"
check "without holding the 100 MB line in memory" test $((after - before)) -lt 32768

for i in $(seq 1 10000); do printf '{"kind":"say","text":"flood %d"}\n' "$i"; done >"$tmp/flood"
start=$EPOCHREALTIME
hand "$tmp/flood"
check "a flood of 10,000 lines is taken" leftAfter 10000
echo "  10,000 lines taken in $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }') s"
onRemote quorl say "after the flood"
check "after the flood the desktop's quorlvox still speaks" spoken "after the flood"

# Programs that connect and say nothing hold no slot for good: with every one taken, a
# new connection (a relay's) makes room by closing the quietest.
stop "$relayPid"
mkfifo "$tmp/silent"
exec {silent}<>"$tmp/silent"
connections=$(grep -c 'event socket: connection from' "$desk/quorlvox.out")
for i in $(seq 1 16); do
  socat -u - "UNIX-CONNECT:$socket" <"$tmp/silent" >/dev/null 2>&1 &
  started+=($!)
done
sixteen() { [[ $(grep -c 'event socket: connection from' "$desk/quorlvox.out") -ge $((connections + 16)) ]]; }
waitUntil 20 sixteen || true
startRelay
onRemote quorl say "through a full socket"
check "16 silent connections do not lock a relay out" heardAll "through a full socket"
fullTold() { grep -q "16 connections to $socket are open: closed the one of process" "$desk/quorlvox.err"; }
check "and the closing is told" fullTold

# A noncharacter in a relayed text: Status still answers while that sentence is said.
stopDesktop
startDesktop --pace
printf '{"kind":"say","text":"a noncharacter \xef\xbf\xbf said slowly, for long enough to ask for the status"}\n' \
  >"$tmp/nonchar"
hand "$tmp/nonchar"
waitUntil 10 grep -q '^start say: a noncharacter' "$desk/quorlvox.out" || true
statusAnswers() { onDesktop quorlvox --status | grep -q '^speaking: a noncharacter'; }
check "Status answers while a sentence with U+FFFF from the socket is said" statusAnswers

[[ -z $sshPid ]] || stop "$sshPid"
stop "$relayPid"
check "the relay exits with status 0 on SIGTERM" test "$status" = 0
check "and keeps no file when nothing waits" test ! -e "$kept"

# --- Another user, at either end -----------------------------------------------------------------
if ((EUID != 0)); then
  echo "skip a peer of another user (a throwaway user needs root)"
elif ! command -v useradd setpriv >/dev/null; then
  echo "skip a peer of another user (useradd or setpriv missing)"
else
  stranger=quorl-stranger-$$
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$stranger"
  asStranger() { setpriv --reuid="$stranger" --regid="$stranger" --clear-groups -- "$@"; }
  line='{"kind":"say","text":"from a stranger"}'
  noWay() { ! echo "$line" | asStranger socat -u - "UNIX-CONNECT:$socket" 2>/dev/null; }
  check "another user cannot reach the socket through its folder and mode" noWay
  # As if the modes had been opened by mistake: the user check still refuses the peer.
  chmod 711 "$tmp" "$desk" "$desk/run" "$desk/run/quorlvox"
  chmod 666 "$socket"
  answer=$(echo "$line" | asStranger socat -t 5 - "UNIX-CONNECT:$socket" 2>/dev/null || true)
  chmod 700 "$desk" "$desk/run" "$desk/run/quorlvox"
  chmod 600 "$socket"
  refused() {
    [[ -z $answer ]] &&
      waitUntil 10 grep -q "refused a connection to $socket from process [0-9]*, uid $(id -u "$stranger")" \
        "$desk/quorlvox.err"
  }
  check "with the modes opened, a peer of another user is refused (no greeting, told)" refused
  echo '{"kind":"say","text":"after the stranger"}' >"$tmp/after"
  hand "$tmp/after"
  strangerUnheard() { heardAll "after the stranger" && ! hasHeard "from a stranger"; }
  check "and what it wrote is not taken" strangerUnheard

  # The other way round: a relay hands nothing to a listener of another user, even one
  # that greets as quorlvox does.
  foreign=$tmp/foreign
  mkdir -m 700 "$foreign"
  chown "$stranger" "$foreign"
  printf '#!/bin/sh\nprintf "quorlvox events 1\\n"\nexec cat >>"%s/got"\n' "$foreign" >"$foreign/greet"
  chmod 755 "$foreign/greet"
  setpriv --reuid="$stranger" --regid="$stranger" --clear-groups -- \
    socat "UNIX-LISTEN:$foreign/events.sock,fork" "EXEC:$foreign/greet" 2>/dev/null &
  started+=($!)
  waitUntil 10 test -S "$foreign/events.sock"
  execOn "$remote" quorlvox --relay "$foreign/events.sock" --verbose >"$tmp/foreign.out" 2>&1 &
  relayPid=$!
  started+=("$relayPid")
  waitUntil 10 grep -q '^relaying' "$tmp/foreign.out"
  onRemote quorl say "to a stranger"
  notToStranger() {
    waitUntil 10 grep -q "not connected (the program listening there runs as uid $(id -u "$stranger"))" \
      "$tmp/foreign.out" && [[ ! -s $foreign/got ]]
  }
  check "a relay writes nothing to a listener of another user" notToStranger
  stop "$relayPid"
  chmod 700 "$tmp"
fi

stopDesktop
check "the desktop's quorlvox removes its socket when it ends" test ! -e "$socket"

summary
