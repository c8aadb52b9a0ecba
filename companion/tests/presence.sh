#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Presence, end to end: a private PulseAudio with a null sink and a null source (a
# microphone), a private session bus and a private system bus, with python3-dbusmock's
# stand-ins for logind, GNOME's screensaver and idle monitor, xdg-desktop-portal's settings
# and a notification server with KDE's and dunst's do-not-disturb. Recording the null
# source is a call; recording the sink's monitor is not. Each return (a call's end, an
# unlock, do-not-disturb off) brings the recap; last, the tone played through PulseAudio.
# usage: presence.sh QUORLVOX
set -euo pipefail

companion=$(realpath "${1:?usage: presence.sh QUORLVOX}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Debian's python3-dbusmock is for Debian's own python3.
python=/usr/bin/python3
for program in pulseaudio pactl parec dbus-daemon busctl jq; do
  command -v "$program" >/dev/null || {
    echo "FAIL $program is missing: scripts/install-deps installs it"
    exit 1
  }
done
"$python" -c 'import dbusmock' 2>/dev/null || {
  echo "FAIL python3-dbusmock is missing: scripts/install-deps installs it"
  exit 1
}

companionSession
unset PULSE_SERVER PIPEWIRE_REMOTE QUORLVOX_WAV_DIR XDG_SESSION_ID
startBus "$tmp/bus"
startBus "$tmp/system-bus"

# --- The stand-ins ----------------------------------------------------------------------------------
mock() { # mock NAME ARGS...: a dbusmock stand-in, its log in $tmp/NAME.log
  local name=$1
  shift
  "$python" -m dbusmock "$@" >"$tmp/$name.log" 2>&1 &
  started+=("$!")
}
mock logind --system --template logind
mock screensaver --session --template gnome_screensaver
mock notifications --session org.freedesktop.Notifications /org/freedesktop/Notifications \
  org.freedesktop.Notifications
mock portal --session org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
  org.freedesktop.portal.Settings
mock idlemonitor --session org.gnome.Mutter.IdleMonitor /org/gnome/Mutter/IdleMonitor/Core \
  org.gnome.Mutter.IdleMonitor
owned() { busctl "$1" status "$2" >/dev/null 2>&1; }
waitUntil 30 owned --system org.freedesktop.login1
waitUntil 30 owned --user org.gnome.ScreenSaver
waitUntil 30 owned --user org.freedesktop.Notifications
waitUntil 30 owned --user org.freedesktop.portal.Desktop
waitUntil 30 owned --user org.gnome.Mutter.IdleMonitor
logind() { busctl --system call org.freedesktop.login1 "$@" >/dev/null; }
session=/org/freedesktop/login1/session/7
logind /org/freedesktop/login1 org.freedesktop.DBus.Mock AddSession ssusb 7 seat0 "$(id -u)" "$(id -un)" true
# The template's GetUser cannot make its path; the user's display session is this one.
logind /org/freedesktop/login1 org.freedesktop.DBus.Mock AddMethod sssss org.freedesktop.login1.Manager \
  GetUser u o 'ret = "/org/freedesktop/login1/user/%d" % args[0]'
logind "/org/freedesktop/login1/user/$(id -u)" org.freedesktop.DBus.Properties Set ssv \
  org.freedesktop.login1.User Display '(so)' 7 "$session"
notifications() { busctl --user call org.freedesktop.Notifications /org/freedesktop/Notifications "$@" >/dev/null; }
notifications org.freedesktop.DBus.Mock AddProperty ssv org.freedesktop.Notifications Inhibited b false
notifications org.freedesktop.DBus.Mock AddProperty ssv org.dunstproject.cmd0 paused b false
# The portal's Read wraps the value in a second variant, as xdg-desktop-portal does.
portal() { busctl --user call org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop "$@" >/dev/null; }
portal org.freedesktop.DBus.Mock AddMethod sssss org.freedesktop.portal.Settings Read ss v \
  'ret = dbus.Boolean(True, variant_level=1)'
# GNOME's idle monitor: the idle watch is 1, each user-active watch 2.
idlemonitor() { busctl --user call org.gnome.Mutter.IdleMonitor /org/gnome/Mutter/IdleMonitor/Core "$@" >/dev/null; }
idlemonitor org.freedesktop.DBus.Mock AddMethod sssss org.gnome.Mutter.IdleMonitor AddIdleWatch t u 'ret = 1'
idlemonitor org.freedesktop.DBus.Mock AddMethod sssss org.gnome.Mutter.IdleMonitor AddUserActiveWatch '' u 'ret = 2'
fired() { idlemonitor org.freedesktop.DBus.Mock EmitSignal sssav org.gnome.Mutter.IdleMonitor WatchFired u 1 u "$1"; }
banners() { # banners true|false: GNOME's show-banners changes
  portal org.freedesktop.DBus.Mock EmitSignal sssav org.freedesktop.portal.Settings SettingChanged ssv \
    3 s org.gnome.desktop.notifications s show-banners v b "$1"
}

pulseaudio --daemonize=no -n --exit-idle-time=-1 --log-target=stderr \
  -L "module-null-sink sink_name=null" -L "module-null-source source_name=mic" \
  -L "module-native-protocol-unix auth-anonymous=1" 2>"$tmp/pulseaudio.stderr" &
started+=("$!")
serverAnswers() { pactl list short sources 2>/dev/null | grep -q mic; }
waitUntil 60 serverAnswers || {
  echo "FAIL PulseAudio did not start: $(tail -n 5 "$tmp/pulseaudio.stderr")"
  exit 1
}

# --- quorlvox --check names the sources it finds, and the policy --------------------------------------
checked=$("$companion" --check 2>&1 || true)
line() { grep -qxE "$1" <<<"$checked"; }
sourcesNamed() {
  line 'OK    calls: PulseAudio [0-9.]+ tells which applications record: .*' &&
    line "OK    lock and idle: screen lock: logind's LockedHint of session $session; idle: logind's IdleHint of session $session; screen lock: org.gnome.ScreenSaver; idle: GNOME's idle monitor \(org.gnome.Mutter.IdleMonitor\); the recap follows .*" &&
    line "OK    do not disturb: KDE Plasma's do-not-disturb \(Inhibited\); dunst's pause \(paused\); GNOME's do-not-disturb \(show-banners, through xdg-desktop-portal\)" &&
    line "OK    calls policy: nothing routine is said during a call; a request or question is a short, soft tone \(during_calls\); the desktop's do-not-disturb counts as a call \(follow_dnd\)"
}
check "--check names the pulse server for calls, logind, the screensaver, the do-not-disturb found and the policy" sourcesNamed

# --- quorlvox -----------------------------------------------------------------------------------------
wav=$tmp/wav
"$companion" --verbose --wav "$wav" >"$tmp/quorlvox.stdout" 2>"$tmp/quorlvox.stderr" &
started+=("$!")
waitUntil 20 nameOwned
log=$XDG_DATA_HOME/QuorlVox/voice-log.jsonl
send() { dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event "string:$1"; }
hook() { # hook EVENT SESSION [MORE]: a Claude Code hook event from /work/webshop
  send "{\"kind\":\"claude\",\"cwd\":\"/work/webshop\",\"hook\":{\"hook_event_name\":\"$1\",\"session_id\":\"$2\"${3:+,$3}}}"
}
said() { grep -qxF "presence: $1" "$tmp/quorlvox.stdout"; }
# entry JQ-FILTER: the last voice-log entry that the filter selects, as compact JSON.
entry() { [[ -f $log ]] && jq -c "select($1)" "$log" | tail -n 1; }
has() { [[ -n $(entry "$1") ]]; }
recaps() { [[ -f $log ]] && jq -r 'select(.kind == "recap") | .text' "$log" | wc -l || echo 0; }
listed() { pactl list clients 2>/dev/null | grep -q 'application.name = "quorlvox"'; }
check "quorlvox follows the sound server for calls" waitUntil 30 listed

# --- Calls ------------------------------------------------------------------------------------------
parec -d null.monitor --raw >/dev/null 2>>"$tmp/parec.stderr" &
monitor=$!
started+=("$monitor")
streams() { (($(pactl list short source-outputs 2>/dev/null | wc -l) == $1)); }
waitUntil 30 streams 1
parec -d mic --raw >/dev/null 2>>"$tmp/parec.stderr" &
microphone=$!
started+=("$microphone")
check "recording from the microphone is a call" waitUntil 30 said "in a call began"

hook PostToolUse call '"tool_name":"Read"'
send '{"kind":"command","cwd":"/work/webshop","status":1,"seconds":30,"command":"make test"}'
held() { [[ $(entry '.text == "make test failed"' | jq -r '"\(.spoken) \(.reason)"') == "false in a call" ]]; }
check "during a call a command's outcome is held, reason in a call" waitUntil 20 held
hook PermissionRequest call '"tool_name":"Bash"'
toned() {
  [[ $(entry '.text == "Claude asks to use Bash"' | jq -r '"\(.spoken) \(.reason) \(.tone)"') == "false in a call true" ]]
}
check "a permission request is a soft tone instead, logged with its reason and the tone" waitUntil 20 toned
check "the tone is played through the sample output (a WAV file here)" \
  eval 'compgen -G "$wav/*-tone.wav" >/dev/null && ! compgen -G "$wav/*-command.wav" >/dev/null'

kill "$microphone"
check "the call ends with the recording" waitUntil 30 said "in a call ended"
recapped() {
  [[ $(entry '.kind == "recap"' | jq -r '"\(.spoken) \(.text)"') =~ ^true\ Claude\ still\ asks\ to\ use\ Bash,\ since\ [0-9]{2}:[0-9]{2}\;\ make\ test\ failed$ ]]
}
check "after the call, the recap: what still waits first, then the failure" waitUntil 30 recapped
check "the recap is said (a WAV file of its own kind)" eval 'compgen -G "$wav/*-recap.wav" >/dev/null'

send '{"kind":"say","text":"the monitor is still recorded"}'
monitorIsNoCall() {
  [[ $(entry '.text == "the monitor is still recorded"' | jq -r .spoken) == true ]] && ! exited "$monitor"
}
check "recording the sink's monitor is no call: the next sentence is spoken" waitUntil 20 monitorIsNoCall
kill "$monitor"
hook PostToolUse call '"tool_name":"Bash"'

# --- The screen lock: logind on the system bus, GNOME's screensaver on the session bus ----------------
logind "$session" org.freedesktop.login1.Session SetLockedHint b true
check "logind's LockedHint: locked" waitUntil 20 said "locked began"
send '{"kind":"say","text":"said while locked"}'
check "a locked screen holds nothing" waitUntil 20 eval '[[ $(entry ".text == \"said while locked\"" | jq -r .spoken) == true ]]'
before=$(recaps)
logind "$session" org.freedesktop.login1.Session SetLockedHint b false
check "logind's unlock: back" waitUntil 20 said "locked ended"
unlockRecap() { (($(recaps) == before + 1)) && [[ $(entry '.kind == "recap"' | jq -r .text) == "1 message" ]]; }
check "after the unlock, the recap of what was said meanwhile" waitUntil 20 unlockRecap

busctl --user call org.gnome.ScreenSaver /org/gnome/ScreenSaver org.gnome.ScreenSaver SetActive b true
check "GNOME's screensaver: locked" waitUntil 20 eval 'grep -cxF "presence: locked began" "$tmp/quorlvox.stdout" | grep -qx 2'
busctl --user call org.gnome.ScreenSaver /org/gnome/ScreenSaver org.gnome.ScreenSaver SetActive b false
waitUntil 20 eval 'grep -cxF "presence: locked ended" "$tmp/quorlvox.stdout" | grep -qx 2' || true
send '{"kind":"say","text":"after the screensaver"}'
waitUntil 20 has '.text == "after the screensaver"' || true
check "back with nothing held or said meanwhile: no recap" test "$(recaps)" = $((before + 1))

# logind's IdleHint, with the moment the person went idle.
idleSince=$((($(date +%s) - 600) * 1000000))
logind "$session" org.freedesktop.DBus.Properties Set ssv org.freedesktop.login1.Session IdleSinceHint t "$idleSince"
logind "$session" org.freedesktop.DBus.Properties Set ssv org.freedesktop.login1.Session IdleHint b true
check "logind's IdleHint: idle" waitUntil 20 said "idle began"
logind "$session" org.freedesktop.DBus.Properties Set ssv org.freedesktop.login1.Session IdleHint b false
check "input again: back" waitUntil 20 said "idle ended"
times() { (($(grep -cxF "presence: $1" "$tmp/quorlvox.stdout") == $2)); }
askedIdleWatch() { grep -q 'AddIdleWatch 300000' "$tmp/idlemonitor.log"; }
check "GNOME's idle monitor is asked for a watch of 5 minutes" waitUntil 20 askedIdleWatch
fired 1
check "GNOME's idle watch fires: idle" waitUntil 20 times "idle began" 2
askedActiveWatch() { grep -q 'AddUserActiveWatch' "$tmp/idlemonitor.log"; }
waitUntil 20 askedActiveWatch || true
fired 2
check "its user-active watch fires: back" waitUntil 20 times "idle ended" 2

# --- Do not disturb: KDE Plasma's Inhibited ------------------------------------------------------------
notifications org.freedesktop.DBus.Properties Set ssv org.freedesktop.Notifications Inhibited b true
check "Inhibited: do not disturb" waitUntil 20 said "do not disturb began"
send '{"kind":"command","cwd":"/work/webshop","status":0,"seconds":30,"command":"make"}'
check "do-not-disturb holds a command's outcome" \
  waitUntil 20 eval '[[ $(entry ".text == \"make succeeded\"" | jq -r .reason) == "do not disturb" ]]'
notifications org.freedesktop.DBus.Properties Set ssv org.freedesktop.Notifications Inhibited b false
dndRecap() { [[ $(entry '.kind == "recap"' | jq -r .text) == "1 command succeeded" ]]; }
check "do-not-disturb off: the recap" waitUntil 20 dndRecap

# dunst's pause and GNOME's show-banners (through the portal) tell it too.
notifications org.freedesktop.DBus.Properties Set ssv org.dunstproject.cmd0 paused b true
check "dunst paused: do not disturb" waitUntil 20 times "do not disturb began" 2
notifications org.freedesktop.DBus.Properties Set ssv org.dunstproject.cmd0 paused b false
check "dunst goes on: back" waitUntil 20 times "do not disturb ended" 2
banners false
check "GNOME's banners off: do not disturb" waitUntil 20 times "do not disturb began" 3
banners true
check "GNOME's banners on: back" waitUntil 20 times "do not disturb ended" 3

# --- On demand ----------------------------------------------------------------------------------------
out=$("$companion" --recap)
asked() { [[ $out =~ ^nothing\ new\ since\ [0-9]{2}:[0-9]{2}$ ]] && [[ $(entry '.kind == "recap"' | jq -r .text) == "$out" ]]; }
check "--recap says and prints the recap: nothing new since the last one" waitUntil 20 asked

# --- The tone through the sound server: logged as heard once the server has played it ------------------
busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control Quit >/dev/null
waitUntil 20 nameFree || true
"$companion" --verbose >"$tmp/playing.stdout" 2>"$tmp/playing.stderr" &
started+=("$!")
waitUntil 20 nameOwned || true
parec -d mic --raw >/dev/null 2>>"$tmp/parec.stderr" &
microphone=$!
started+=("$microphone")
waitUntil 30 grep -qxF "presence: in a call began" "$tmp/playing.stdout" || true
hook PermissionRequest played '"tool_name":"Edit"'
heardTone() {
  [[ $(entry '.text == "Claude asks to use Edit"' | jq -r '"\(.spoken) \(.reason) \(.tone)"') == "false in a call true" ]]
}
check "through PulseAudio: the tone is played to its end, and logged so" waitUntil 30 heardTone
kill "$microphone"

summary
