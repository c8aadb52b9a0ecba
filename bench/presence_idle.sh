#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quorlvox's wake-ups while idle with every presence source on: its pulse client subscribed
# to the server's recording streams (PulseAudio, then PipeWire's pulse server), logind on a
# private system bus, GNOME's screensaver and a notification server with KDE's
# do-not-disturb on the session bus (python3-dbusmock's stand-ins). The voluntary and
# involuntary context switches of all its threads over IDLE_SECONDS (60), once with nothing
# recording and once during a call (parec from a null source); prints a Markdown table.
#   bench/presence_idle.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
idleSeconds=${IDLE_SECONDS:-60}
build=$root/build-bench
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORL_TESTS=OFF >/dev/null
fi
ninja -C "$build" quorl quorlvox >/dev/null
python=/usr/bin/python3

tmp=$(mktemp -d)
pids=()
servers=() # the sound server's processes now running
stop() {
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop "${servers[@]}" "${pids[@]}"; rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime XDG_DATA_HOME=$tmp/data
export XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$tmp/system-bus
unset PULSE_SERVER QUORLVOX_WAV_DIR XDG_SESSION_ID
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# shellcheck source=../companion/tests/wait_until.sh
source "$root/companion/tests/wait_until.sh"
# shellcheck source=../companion/tests/pipewire.sh
source "$root/companion/tests/pipewire.sh"
for socket in bus system-bus; do
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/$socket" 2>/dev/null &
  pids+=("$!")
  waitUntil 10 test -S "$tmp/$socket"
done
"$python" -m dbusmock --system --template logind >"$tmp/logind.log" 2>&1 &
pids+=("$!")
"$python" -m dbusmock --session --template gnome_screensaver >"$tmp/screensaver.log" 2>&1 &
pids+=("$!")
"$python" -m dbusmock --session org.freedesktop.Notifications /org/freedesktop/Notifications \
  org.freedesktop.Notifications >"$tmp/notifications.log" 2>&1 &
pids+=("$!")
owned() { busctl "$1" status "$2" >/dev/null 2>&1; }
waitUntil 30 owned --system org.freedesktop.login1
waitUntil 30 owned --user org.gnome.ScreenSaver
waitUntil 30 owned --user org.freedesktop.Notifications
logind() { busctl --system call org.freedesktop.login1 "$@" >/dev/null; }
logind /org/freedesktop/login1 org.freedesktop.DBus.Mock AddSession ssusb 7 seat0 "$(id -u)" "$(id -un)" true
logind /org/freedesktop/login1 org.freedesktop.DBus.Mock AddMethod sssss org.freedesktop.login1.Manager \
  GetUser u o 'ret = "/org/freedesktop/login1/user/%d" % args[0]'
logind "/org/freedesktop/login1/user/$(id -u)" org.freedesktop.DBus.Properties Set ssv \
  org.freedesktop.login1.User Display '(so)' 7 /org/freedesktop/login1/session/7
busctl --user call org.freedesktop.Notifications /org/freedesktop/Notifications \
  org.freedesktop.DBus.Mock AddProperty ssv org.freedesktop.Notifications Inhibited b false

switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'; }
idleFor() { # idleFor PID: its context switches over idleSeconds
  local before
  before=$(switches "$1")
  sleep "$idleSeconds"
  echo $(($(switches "$1") - before))
}

run() { # run SERVER
  local server=$1 vox recorder
  case $server in
    PulseAudio)
      pulseaudio --daemonize=no -n --exit-idle-time=-1 -L "module-null-sink sink_name=null" \
        -L "module-native-protocol-unix auth-anonymous=1" 2>>"$tmp/server.log" &
      servers=("$!")
      waitUntil 60 pactl info >/dev/null 2>&1
      pactl load-module module-null-source source_name=mic >/dev/null
      ;;
    PipeWire)
      startPipeWire3 "$tmp/server.log"
      servers=("${pipewirePids[@]}")
      pactl load-module module-null-sink sink_name=null >/dev/null
      # PipeWire's pulse server has no null source: a source of its own over the monitor.
      pactl load-module module-remap-source master=null.monitor source_name=mic >/dev/null
      ;;
  esac
  "$build/companion/quorlvox" --verbose >"$tmp/quorlvox.stdout" 2>&1 &
  vox=$!
  named() { busctl --user status ai.quenlow.quorlvox >/dev/null 2>&1; }
  waitUntil 10 named
  "$build/quorl" say "ready"
  # Its stream is corked 5 s after the last sentence; then the sink and its monitor go idle
  # (WirePlumber suspends them 5 s later), changes the subscription is told of once each.
  corked() {
    pactl list sink-inputs 2>/dev/null | awk '/^Sink Input/ {c = ""} /Corked: yes/ {c = 1}
      /application.name = "quorlvox"/ && c {found = 1} END {exit !found}'
  }
  waitUntil 60 corked
  sleep "${SETTLE_SECONDS:-10}"
  echo "| $server | nothing recording | $(idleFor "$vox") in $idleSeconds s |"
  parec -d mic --raw >/dev/null 2>&1 &
  recorder=$!
  waitUntil 30 grep -q "in a call began" "$tmp/quorlvox.stdout"
  sleep "${SETTLE_SECONDS:-10}"
  echo "| $server | during a call | $(idleFor "$vox") in $idleSeconds s |"
  stop "$recorder" "$vox"
  stop "${servers[@]}"
  servers=()
}

echo "| server | state | quorlvox context switches |"
echo "|---|---|---:|"
run PulseAudio
run PipeWire
