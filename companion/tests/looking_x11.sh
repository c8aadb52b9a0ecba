#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Looking at a terminal on an X display, end to end with the installed tree: Xvfb with
# openbox, and xterms whose interactive bash runs the installed shell integration and the
# installed Claude Code plugin's hook commands (each shell reads its lines from a FIFO, so
# that no keystroke has to be typed into a window that is not in front). xdotool makes one
# xterm the active window and moves the pointer over it: its commands and its Stop go to
# the voice log as "looking", the other's are spoken; looking away within 2 s gets the held
# sentence said; no input for longer than looking_idle_seconds: said; a second xterm in the
# same folder makes it "maybe". Then quorlvox started before the display: it finds it once
# the user manager's environment (python3-dbusmock's stand-in) names it, follows it away and
# back; and KDE Plasma: a KWin stand-in that loads the script and calls WindowActivated.
# usage: looking_x11.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: looking_x11.sh BUILD_DIR}" && pwd)
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

root=$tmp/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
companionSession
export PATH=$tmp/bin:$root/usr/bin:/usr/bin:/bin
startBus "$tmp/bus"
log=$XDG_DATA_HOME/QuorlVox/voice-log.jsonl
hooks=$root/usr/share/quorl/claude-code/hooks/hooks.json
python=/usr/bin/python3 # Debian's, with python3-dbusmock

# --- the display ---------------------------------------------------------------------------------
startDisplay() { # startDisplay [NUMBER]: Xvfb (on NUMBER if it is free, else a free one) and openbox
  # The server tells its number once it takes connections. One that ends before (another
  # program's server, started at the same moment, took the number) is started again, on a
  # free number.
  local tries=0 number=${1:-}
  numbered() { [[ -s $tmp/display ]] || ! kill -0 "$xvfb" 2>/dev/null; }
  rm -f "$tmp/display"
  until [[ -s $tmp/display ]]; do
    if ((tries++ == 3)); then
      cat "$tmp/xvfb.err" >&2
      return 1
    fi
    Xvfb ${number:+":$number"} -displayfd 3 -nolisten tcp -screen 0 1024x768x24 \
      3>"$tmp/display" 2>>"$tmp/xvfb.err" &
    xvfb=$!
    started+=("$xvfb")
    waitUntil 20 numbered
    number=
  done
  display=:$(cat "$tmp/display")
  answers() { DISPLAY=$display xprop -root >/dev/null 2>&1; }
  waitUntil 20 answers || { cat "$tmp/xvfb.err" >&2; return 1; }
  # Its theme is among the system's data, not the test's. A window manager that ends
  # before it manages the display (under load it may not open a display that has just
  # come back) is started again.
  local openbox
  managed() { DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  managedOrEnded() { managed || ! kill -0 "$openbox" 2>/dev/null; }
  tries=0
  until managed; do
    if ((tries++ == 3)); then
      cat "$tmp/openbox.log" >&2
      return 1
    fi
    DISPLAY=$display XDG_DATA_DIRS=/usr/share openbox --sm-disable >>"$tmp/openbox.log" 2>&1 &
    openbox=$!
    started+=("$openbox")
    waitUntil 20 managedOrEnded
  done
}
startDisplay
export DISPLAY=$display

# --- the terminals ---------------------------------------------------------------------------
makePrograms "$tmp/bin" lint bundle deploy migrate package release compile format publish verify
cat >"$tmp/rc" <<EOF
. $root/usr/share/quorl/quorl.bash
QUORL_COMMAND_MIN_SECONDS=0.3
PS1='\$ '
# hook EVENT PAYLOAD: the installed plugin's command for the event, as Claude Code runs it.
hook() { printf '%s' "\$2" | sh -c "\$(jq -r --arg e "\$1" '.hooks[\$e][0].hooks[0].command' $hooks)"; }
EOF
declare -A fds windows
startTerminal() { # startTerminal NAME PROJECT: an xterm titled quorl-NAME in the project
  local name=$1 fd
  mkdir -p "$tmp/projects/$2/.git"
  mkfifo "$tmp/$name.fifo"
  exec {fd}<>"$tmp/$name.fifo"
  fds[$name]=$fd
  xterm -title "quorl-$name" -e bash -c \
    "cd '$tmp/projects/$2' && exec bash --rcfile '$tmp/rc' -i <'$tmp/$name.fifo'" 2>>"$tmp/xterm.log" &
  started+=($!)
  found() { xdotool search --name "^quorl-$name\$" >"$tmp/$name.window" 2>/dev/null; }
  waitUntil 20 found
  windows[$name]=$(head -1 "$tmp/$name.window")
}
run() { printf '%s\n' "$2" >&"${fds[$1]}"; } # run NAME LINE: the shell runs the line
moves=0
lookAt() { # lookAt NAME: its window active, and the pointer moved over it
  local window=${windows[$1]}
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$window" ]]; }
  waitUntil 10 active
  moves=$((moves + 1))
  xdotool mousemove --window "$window" $((20 + moves % 7)) $((20 + moves % 5))
}
startTerminal shop shop
startTerminal api api


startQuorlvox
heard() { grep -qF -- "$1" "$tmp/quorlvox.out"; }
check "quorlvox connects to the X display and names its window manager" \
  heard "presence: X display $display, window manager Openbox"

# --- looking at one terminal ---------------------------------------------------------------------
lookAt shop
run shop lint
run api bundle
check "a command of the terminal looked at is not said (looking)" fateIs 'lint succeeded' looking
check "a command of the other terminal is said" fateIs 'bundle succeeded' spoken
run shop 'hook Stop "{\"hook_event_name\":\"Stop\",\"session_id\":\"shop-1\"}"'
run api 'hook Stop "{\"hook_event_name\":\"Stop\",\"session_id\":\"api-1\"}"'
# Which of the two is named depends on which came first; the voice log's project tells.
stopFateIs() { # stopFateIs PROJECT EXPECTED
  stopFate() {
    jq -r --arg p "$1" 'select(.project == $p and (.text | test("Claude is done$"))) |
      if .spoken then "spoken" else .reason end' "$log" | tail -1
  }
  stopDecided() { [[ -n $(stopFate "$1") ]]; }
  waitUntil 30 stopDecided "$1" || true
  [[ $(stopFate "$1") == "$2" ]] || { echo "  $1's Stop: $(stopFate "$1"), expected $2" >&2; return 1; }
}
check "the Stop of the terminal looked at is not said (looking)" stopFateIs shop looking
check "the other terminal's Stop is said" stopFateIs api spoken
run shop 'hook PermissionRequest "{\"hook_event_name\":\"PermissionRequest\",\"session_id\":\"shop-1\",\"tool_name\":\"Bash\"}"'
check "a permission request is said even while looked at" fateIs 'Claude asks to use Bash' spoken
run shop 'release 2'
check "a failure of the terminal looked at is held too" fateIs 'release failed' looking

# --- looking away within the 2 s -----------------------------------------------------------------
lookAt shop
run shop deploy
waitUntil 20 grep -q "held (looking) command: .*deploy" "$tmp/quorlvox.out" || true
lookAt api
check "looking away within 2 s gets the held sentence said" fateIs 'deploy succeeded' spoken

# --- no input for a while --------------------------------------------------------------------------
printf '[presence]\nlooking_idle_seconds = 2\n' >"$settings"
kill -HUP "$companion"
lookAt shop
idleFor() { # idleFor SECONDS: the display has had no input for longer, as --check says
  local seconds
  seconds=$(quorlvox --check 2>/dev/null | sed -n 's/.*focus: X display.*last input \([0-9]*\) s ago.*/\1/p')
  [[ -n $seconds ]] && ((seconds > $1))
}
waitUntil 30 idleFor 2 || true
run shop migrate
check "no input for longer than looking_idle_seconds: said" fateIs 'migrate succeeded' spoken
printf '[presence]\nlooking_idle_seconds = 60\n' >"$settings"
kill -HUP "$companion"

# --- two terminals in one folder: maybe -------------------------------------------------------
startTerminal shop2 shop
lookAt shop
run shop package
check "another terminal in the same folder: a success is still held" fateIs 'package succeeded' looking
run shop 'package 1'
check "another terminal in the same folder: a failure is said (maybe)" fateIs 'package failed' spoken

# --- --check ------------------------------------------------------------------------------------------
quorlvox --check >"$tmp/check" 2>&1 || true
checkSays() { grep -qE -- "$1" "$tmp/check"; }
check "--check names the X display, its window manager and the idle time" \
  checkSays "^OK    focus: X display $display, Openbox: the active window .* last input [0-9]+ s ago"
check "--check tells the looking policy" checkSays '^OK    looking: not said while you look at their terminal: commands, done'
busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control Quit >/dev/null
waitUntil 20 exited "$companion" || true

# --- quorlvox before the display: the user manager's environment -------------------------------
# A stand-in for the systemd user manager on the private bus: its Environment property,
# Subscribe, and the signals it sends.
"$python" -m dbusmock --session -l "$tmp/manager.log" org.freedesktop.systemd1 \
  /org/freedesktop/systemd1 org.freedesktop.systemd1.Manager >"$tmp/manager.out" 2>&1 &
started+=($!)
managerUp() { busctl --user status org.freedesktop.systemd1 >/dev/null 2>&1; }
waitUntil 20 managerUp
mock() { busctl --user call org.freedesktop.systemd1 /org/freedesktop/systemd1 org.freedesktop.DBus.Mock "$@" >/dev/null; }
mock AddMethods 'sa(ssss)' '' 2 Subscribe '' '' '' Unsubscribe '' '' ''
mock AddProperty 'ssv' org.freedesktop.systemd1.Manager Environment as 1 'HOME=/nowhere'
setEnvironment() { # the session tells the manager its display, and the manager loads a unit
  busctl --user call org.freedesktop.systemd1 /org/freedesktop/systemd1 \
    org.freedesktop.DBus.Properties Set ssv org.freedesktop.systemd1.Manager Environment as "$#" "$@"
  mock EmitSignal 'sssav' org.freedesktop.systemd1.Manager UnitNew so 2 \
    s graphical-session.target o /org/freedesktop/systemd1/unit/graphical_2dsession_2etarget
}
startQuorlvox -u DISPLAY
lookAt shop2
run shop2 compile
check "without a display a command is said (focus unknown)" fateIs 'compile succeeded' spoken
subscribed() { grep -q Subscribe "$tmp/manager.log"; }
check "quorlvox subscribes to the user manager's signals while it has no display" waitUntil 20 subscribed
setEnvironment "DISPLAY=$display"
check "it reaches the display once the user manager's environment names it" \
  waitUntil 20 heard "presence: X display $display"
lookAt shop2
run shop2 format
check "then the terminal looked at is quiet again" fateIs 'format succeeded' looking

number=${display#:}
kill "$xvfb"
check "it notices the display going away" waitUntil 20 heard "presence: the X display $display has gone"
startDisplay "$number"
setEnvironment "DISPLAY=$display"
# The same display again, or (its number taken meanwhile) another one that the user
# manager's environment names.
times=$([[ $display == ":$number" ]] && echo 2 || echo 1)
reached() { (($(grep -c "presence: X display $display" "$tmp/quorlvox.out") >= times)); }
check "and reaches it again once it is back" waitUntil 20 reached
busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control Quit >/dev/null
waitUntil 20 exited "$companion" || true

# --- KDE Plasma: a KWin stand-in --------------------------------------------------------------------
# It answers the scripting calls quorlvox makes, and its Activate calls WindowActivated as
# the loaded script does, from KWin's own connection.
startTerminal plasma docs
startTerminal other api
"$python" -m dbusmock --session -l "$tmp/kwin.log" org.kde.KWin /Scripting \
  org.kde.kwin.Scripting >"$tmp/kwin.out" 2>&1 &
started+=($!)
kwinUp() { busctl --user status org.kde.KWin >/dev/null 2>&1; }
waitUntil 20 kwinUp
busctl --user call org.kde.KWin /Scripting org.freedesktop.DBus.Mock AddMethods 'sa(ssss)' '' 4 \
  isScriptLoaded s b 'ret = False' loadScript ss i 'ret = 1' start '' '' '' \
  Activate s s "ret = self.connection.call_blocking('ai.quenlow.quorlvox', '/ai/quenlow/quorlvox', 'ai.quenlow.quorlvox.Control', 'WindowActivated', 's', [args[0]]) or ''" >/dev/null
# A Wayland session: no X display to ask, KWin tells.
startQuorlvox -u DISPLAY WAYLAND_DISPLAY=wayland-test
check "quorlvox loads its script into KWin" waitUntil 20 heard "presence: KWin script loaded"
script=$XDG_RUNTIME_DIR/quorlvox/kwin-focus.js
loadedFrom() { grep -q "loadScript \"$script\" \"quorlvox-focus\"" "$tmp/kwin.log"; }
check "from its runtime folder, under its own name" loadedFrom
# The script's logic, run by node with KWin's API stood in for: KWin 6's names, then 5's.
scriptCalls() {
  node -e '
    const calls = [];
    global.callDBus = (...a) => calls.push(a.join(" "));
    const handlers = [];
    global.workspace = JSON.parse(process.argv[2]);
    for (const name of ["windowActivated", "clientActivated"])
      if (workspace[name]) workspace[name] = { connect: (f) => handlers.push(f) };
    eval(require("fs").readFileSync(process.argv[1], "utf8"));
    handlers.forEach((f) => f({ pid: 4242 }));
    handlers.forEach((f) => f(null));
    console.log(calls.join("\n"));' "$script" "$1"
}
expectedCalls='ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control WindowActivated 17
ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control WindowActivated 4242
ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control WindowActivated 0'
check "the script tells each activation (KWin 6)" \
  test "$(scriptCalls '{"windowActivated":1,"activeWindow":{"pid":17}}')" == "$expectedCalls"
check "the script tells each activation (KWin 5)" \
  test "$(scriptCalls '{"clientActivated":1,"activeClient":{"pid":17}}')" == "$expectedCalls"
xtermPid() { xdotool getwindowpid "${windows[$1]}"; }
notKwin() { ! busctl --user call ai.quenlow.quorlvox /ai/quenlow/quorlvox ai.quenlow.quorlvox.Control WindowActivated s "$(xtermPid plasma)" 2>/dev/null; }
check "WindowActivated from anyone but KWin is refused" notKwin
busctl --user call org.kde.KWin /Scripting org.kde.kwin.Scripting Activate s "$(xtermPid plasma)" >/dev/null
run plasma publish
check "the terminal KWin says is active is quiet (maybe: no idle time on this bus)" \
  fateIs 'publish succeeded' looking
run plasma 'publish 1'
check "and its failure is said" fateIs 'publish failed' spoken
busctl --user call org.kde.KWin /Scripting org.kde.kwin.Scripting Activate s "$(xtermPid other)" >/dev/null
run plasma verify
check "once KWin says another window is active, it is said" fateIs 'verify succeeded' spoken
summary
