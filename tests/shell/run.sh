#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives real interactive zsh, bash and fish sessions in a private tmux server, with
# the shell integration sourced from a private rc file, and checks what each one
# reports to a stand-in quorl placed first on PATH.
set -euo pipefail
unset TMUX

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
share=$(cd "$here/../../share/quorl" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorl-shell.XXXXXX")
socket="quorl-shell-$$"
# The tmux server's socket goes in the temp folder, and away with it.
export TMUX_TMPDIR=$work
passed=0
failed=0

cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  # Stand-ins told to linger (see slow-quorl below) are still asleep.
  if [[ -f $work/pids ]]; then
    local pid
    while read -r pid; do
      kill "$pid" 2>/dev/null || true
    done <"$work/pids"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/bin"
# One record per call: where stdin, stdout and stderr point, then every argument, each
# field after a unit separator (\037). A call whose words mention slow-quorl stays alive
# afterwards, so a shell that waited for quorl would be caught waiting.
cat >"$work/bin/quorl" <<'EOF'
#!/bin/sh
separator=$(printf '\037')
record="$(readlink /proc/$$/fd/0),$(readlink /proc/$$/fd/1),$(readlink /proc/$$/fd/2)"
for argument in "$@"; do record="$record$separator$argument"; done
case "$*" in *slow-quorl*) echo $$ >>"$QUORL_TEST_DIR/pids" ;; esac
printf '%s\n' "$record" >>"$QUORL_TEST_DIR/log-$QUORL_TEST_SESSION"
case "$*" in *slow-quorl*) exec sleep 60 ;; esac
EOF
chmod +x "$work/bin/quorl"
# Stand-ins for a full-screen program and the wrappers that run one, so that lines
# naming them run (and end at once) on any machine.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/vim"
# shellcheck disable=SC2016
printf '#!/bin/sh\nwhile case $1 in -u) shift 2 ;; -*) shift ;; *) false ;; esac; do :; done\nexec "$@"\n' \
  >"$work/bin/sudo"
cp "$work/bin/sudo" "$work/bin/doas"
chmod +x "$work/bin/vim" "$work/bin/sudo" "$work/bin/doas"

pass() {
  passed=$((passed + 1))
  echo "ok - $session: $1"
}

fail() {
  failed=$((failed + 1))
  echo "FAIL - $session: $1"
}

# Polls until the command succeeds; gives up after about ten seconds.
waitFor() {
  local tries=200
  until "$@"; do
    tries=$((tries - 1))
    ((tries > 0)) || return 1
    sleep 0.05
  done
}

screen() {
  tmux -L "$socket" capture-pane -p -J -S - -t "$session" 2>/dev/null || true
}

sessionAlive() {
  tmux -L "$socket" has-session -t "$session" 2>/dev/null
}

sendKeys() {
  tmux -L "$socket" send-keys -t "$session" "$@" 2>/dev/null || true
}

screenHas() {
  [[ $(screen) == *"$1"* ]]
}

# Whether the screen's last line that is not blank is TEXT, blanks at its end aside.
lastLineIs() {
  local last
  last=$(screen | sed -e 's/[[:space:]]*$//' -e '/^$/d' | tail -n 1)
  [[ $last == "$1" ]]
}

typeLine() {
  sendKeys -l -- "$1"
  sendKeys Enter
}

fileHasLine() {
  [[ -f $1 ]] && grep -qxF -- "$2" "$1"
}

# Private home folder and report log of the session named by $session.
prepareHome() {
  home=$work/home-$session
  log=$work/log-$session
  cursor=0
  # An existing folder keeps fish from starting its own background job that builds
  # completions from man pages.
  mkdir -p "$home/.config/fish" "$home/.local/share/fish/generated_completions"
  : >"$log"
  touch "$home/glob-bait"
}

# Starts the session named by $session running the given shell command line, and
# waits for its first prompt.
startSession() {
  tmux -L "$socket" -f /dev/null new-session -d -s "$session" -x 200 -y 50 -c "$home" -- \
    env -i HOME="$home" ZDOTDIR="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" PATH="$work/bin:/usr/local/bin:/usr/bin:/bin" \
    TERM=screen LANG=C.UTF-8 QUORL_TEST_DIR="$work" QUORL_TEST_SESSION="$session" "$@" &&
    waitFor screenHas 'QP> ' && return 0
  fail "no prompt from '$*'; screen: $(screen)"
  tmux -L "$socket" kill-session -t "$session" 2>/dev/null || true
  return 1
}

# Words of a record: everything after "--", joined by spaces.
recordWords() {
  local -a fields
  IFS=$'\037' read -r -a fields <<<"$1"
  local words="${fields[*]:7}"
  printf '%s' "$words"
}

recordStatus() {
  local -a fields
  IFS=$'\037' read -r -a fields <<<"$1"
  printf '%s' "${fields[3]-}"
}

recordSeconds() {
  local -a fields
  IFS=$'\037' read -r -a fields <<<"$1"
  printf '%s' "${fields[5]-}"
}

# Sets `got` to the records after the cursor up to the last of those whose words are
# the arguments (each matched once, in any order: quorl runs detached, so two lines run
# back to back may report out of order) and moves the cursor past it. Fails, taking
# all there is, when they do not all turn up in time.
takeReports() {
  local words line end i found
  local -a lines used
  got=()
  for ((i = 0; i < 200; i++)); do
    mapfile -t lines <"$log"
    used=()
    end=$cursor
    for words in "$@"; do
      found=''
      for ((line = cursor; line < ${#lines[@]}; line++)); do
        if [[ -z ${used[line]-} && $(recordWords "${lines[line]}") == "$words" ]]; then
          used[line]=1
          found=1
          ((line < end)) || end=$((line + 1))
          break
        fi
      done
      [[ -n $found ]] || break
    done
    if [[ -n $found ]]; then
      got=("${lines[@]:cursor:end - cursor}")
      cursor=$end
      return 0
    fi
    sessionAlive || break
    sleep 0.05
  done
  got=("${lines[@]:cursor}")
  cursor=${#lines[@]}
  return 1
}

describe() {
  local record text=''
  for record in "$@"; do
    text+="[$(recordStatus "$record") $(recordSeconds "$record") '$(recordWords "$record")'] "
  done
  printf '%s' "${text:-nothing}"
}

# expect NAME STATUS|WORDS...: the next reports must be exactly these (a STATUS of *
# takes any status).
expect() {
  local name=$1 expected record
  shift
  local -a words=()
  for expected in "$@"; do words+=("${expected#*|}"); done
  if ! takeReports "${words[@]}"; then
    fail "$name: expected $*; got $(describe "${got[@]}")"
    return 1
  fi
  if ((${#got[@]} != $#)); then
    fail "$name: expected $# report(s), got $(describe "${got[@]}")"
    return 1
  fi
  for expected in "$@"; do
    for record in "${got[@]}"; do
      [[ $(recordWords "$record") != "${expected#*|}" ]] || break
    done
    if [[ ${expected%%|*} != '*' && $(recordStatus "$record") != "${expected%%|*}" ]]; then
      fail "$name: expected status ${expected%%|*} for '${expected#*|}', got $(describe "${got[@]}")"
      return 1
    fi
  done
  pass "$name"
}

# checkSeconds NAME WORDS LOW HIGH: the seconds reported for WORDS in `got` lie in
# [LOW, HIGH).
checkSeconds() {
  local record seconds=''
  for record in "${got[@]}"; do
    [[ $(recordWords "$record") != "$2" ]] || seconds=$(recordSeconds "$record")
  done
  if awk -v s="$seconds" -v low="$3" -v high="$4" 'BEGIN { exit !(s != "" && s + 0 >= low && s + 0 < high) }'; then
    pass "$1"
  else
    fail "$1: took '$seconds' seconds"
  fi
}

# The checks every shell goes through. $setVariable and $unsetVariable hold the
# shell's way to set and unset a variable (printf formats taking name and value).
commonChecks() {
  typeLine 'true'
  if expect "start-up not reported, sourced twice yet reported once; success (true)" '0|true'; then
    checkSeconds "quick command takes well under a second" true 0 1
  fi

  typeLine 'false'
  expect "failure (false)" '1|false' || true
  typeLine "sh -c 'exit 3'"
  expect "exit status 3" "3|sh -c 'exit 3'" || true
  typeLine 'echo a | grep a'
  expect "pipeline" '0|echo a | grep a' || true
  typeLine 'true; false'
  expect "two commands on one line give one report" '1|true; false' || true
  typeLine "echo '*'  \"a  b\""
  expect "line passed as typed, not split or globbed" "0|echo '*'  \"a  b\"" || true

  typeLine 'sleep 1.2'
  if expect "duration of sleep 1.2" '0|sleep 1.2'; then
    checkSeconds "sleep 1.2 takes between 1.1 and 5 seconds" 'sleep 1.2' 1.1 5
  fi

  sendKeys Enter
  typeLine '   '
  typeLine 'true after-empty'
  expect "empty and blank lines not reported" '0|true after-empty' || true

  # Keys typed ahead of the prompt, or a Ctrl-C before the line editor has the line, race
  # with the shell on a busy machine: each step waits for the screen to show the last.
  if ! waitFor lastLineIs 'QP>'; then
    fail "no prompt before the line to abandon; screen: $(screen)"
  else
    sendKeys -l -- 'false never-run'
    if ! waitFor lastLineIs 'QP> false never-run'; then
      fail "typed line never showed up on the screen"
    else
      sendKeys C-c
      if ! waitFor lastLineIs 'QP>'; then
        fail "no new prompt after Ctrl-C; screen: $(screen)"
      else
        typeLine 'true after-ctrl-c'
        expect "line abandoned with Ctrl-C not reported" '0|true after-ctrl-c' || true
      fi
    fi
  fi

  local setMin setMin0 unsetMin setIgnore unsetIgnore setIgnoreOther
  # shellcheck disable=SC2059
  {
    printf -v setMin "$setVariable" QUORL_COMMAND_MIN_SECONDS 0.5
    printf -v setMin0 "$setVariable" QUORL_COMMAND_MIN_SECONDS 0
    printf -v unsetMin "$unsetVariable" QUORL_COMMAND_MIN_SECONDS
    printf -v setIgnore "$setVariable" QUORL_COMMAND_IGNORE "'cat  echo falsely'"
    printf -v setIgnoreOther "$setVariable" QUORL_COMMAND_IGNORE nothing-here
    printf -v unsetIgnore "$unsetVariable" QUORL_COMMAND_IGNORE
  }
  typeLine "$setMin"
  typeLine 'true quick'
  typeLine 'sleep 0.7'
  typeLine "$setMin0"
  if expect "QUORL_COMMAND_MIN_SECONDS=0.5 drops quick lines only" '0|sleep 0.7' "0|$setMin0"; then
    checkSeconds "sleep 0.7 takes between 0.6 and 5 seconds" 'sleep 0.7' 0.6 5
  fi
  # Unset, the default of 10 seconds drops the unsetting line itself and the next ones.
  typeLine "$unsetMin"
  typeLine 'true under-default'
  typeLine "$setMin0"
  expect "QUORL_COMMAND_MIN_SECONDS unset: quick lines dropped, 0: every line reported" \
    "0|$setMin0" || true

  typeLine ' true private-line'
  typeLine '  export API_TOKEN=private'
  typeLine 'true after-private'
  expect "lines that begin with a space not reported" '0|true after-private' || true

  typeLine "$setIgnore"
  typeLine 'echo hidden'
  typeLine '  cat /dev/null'
  typeLine 'echo hidden | cat'
  typeLine 'false shown'
  typeLine 'true cat echo'
  typeLine "$unsetIgnore"
  expect "QUORL_COMMAND_IGNORE drops lines by their program only" \
    "0|$setIgnore" '1|false shown' '0|true cat echo' "0|$unsetIgnore" || true

  # The same lines, first with a list that names none of them (each is reported, so the
  # shell does run it), then with a list that names vim and cd.
  local setIgnoreForms
  # shellcheck disable=SC2059
  printf -v setIgnoreForms "$setVariable" QUORL_COMMAND_IGNORE "'vim cd'"
  local -a forms=('vim' 'LC_ALL=C vim x' "A='x y' vim" 'time vim' '\vim' 'command vim'
    'builtin cd .' 'nohup vim' 'nice -n 5 vim' 'sudo -E vim' 'doas -u root vim'
    "$work/bin/vim x")
  [[ $session == zsh ]] || forms+=("exec $work/missing/vim") # a failed exec ends zsh
  local form
  local -a reported=()
  typeLine "$setIgnoreOther"
  for form in "${forms[@]}"; do
    typeLine "$form"
    reported+=("*|$form")
  done
  typeLine "$setIgnoreForms"
  expect "each line reported while QUORL_COMMAND_IGNORE names none of them" \
    "0|$setIgnoreOther" "${reported[@]}" "0|$setIgnoreForms" || true
  for form in "${forms[@]}"; do typeLine "$form"; done
  typeLine 'echo vim'
  typeLine "$unsetIgnore"
  expect "QUORL_COMMAND_IGNORE looks through assignments, \\, time, command, builtin, nohup, nice, sudo, doas, exec and a path" \
    '0|echo vim' "0|$unsetIgnore" || true
  typeLine 'vim'
  typeLine 'true after-default-list'
  expect "QUORL_COMMAND_IGNORE unset: the default list has vim" '0|true after-default-list' || true

  typeLine 'true slow-quorl'
  if expect "report of a line (quorl lingers)" '0|true slow-quorl'; then
    local pid
    pid=$(tail -n 1 "$work/pids")
    typeLine 'true after-slow'
    if expect "next line reported while quorl still runs" '0|true after-slow'; then
      if kill -0 "$pid" 2>/dev/null; then pass "prompt does not wait for quorl"; else
        fail "quorl had exited before the next line ran: the prompt waited"
      fi
      # The lingering quorl would be listed here, were it in the shell's job table.
      typeLine 'jobs; true job-listing'
      if expect "jobs run" '0|jobs; true job-listing'; then
        if [[ $(screen) != *--status* ]]; then pass "quorl is not in the job table"; else
          fail "quorl is in the job table: $(screen | grep -e --status)"
        fi
      fi
    fi
  fi
}

# Run after commonChecks and any shell-specific ones.
finalChecks() {
  typeLine 'true last'
  expect "no stray reports" '0|true last' || true

  local record bad=''
  local -a records fields
  mapfile -t records <"$log"
  for record in "${records[@]}"; do
    IFS=$'\037' read -r -a fields <<<"$record"
    [[ ${fields[0]} == /dev/null,/dev/null,/dev/null ]] || bad+="fds ${fields[0]}; "
    [[ "${fields[*]:1:2} ${fields[4]-} ${fields[6]-}" == "command --status --seconds --" &&
      ${fields[3]-} =~ ^[0-9]+$ ]] || bad+="arguments '${fields[*]:1}'; "
    [[ ${fields[5]-} =~ ^[0-9]+(\.[0-9]+)?$ ]] || bad+="seconds '${fields[5]-}'; "
  done
  if [[ -z $bad ]]; then
    pass "every report: command --status N --seconds D -- WORDS, D a plain decimal, stdin, stdout and stderr on /dev/null"
  else
    fail "bad reports: $bad"
  fi

  local jobs
  # The background job fish was asked for is the one allowed to show.
  jobs=$(screen | grep -E '^\[[0-9]+\]|Done|has ended|[Jj]ob [0-9]' | grep -vF "'sleep 0.2 &'" || true)
  if [[ -z $jobs ]]; then pass "no job messages on the screen"; else
    fail "job messages on the screen: $jobs"
  fi
  tmux -L "$socket" kill-session -t "$session" 2>/dev/null || true
}

# HIST_REDUCE_BLANKS shortens preexec's line, a leading space included.
zshSession() {
  cat >"$home/.zshrc" <<EOF
PROMPT='QP> '
setopt hist_reduce_blanks
QUORL_COMMAND_MIN_SECONDS=0
precmd() { print -r -- "precmd \$?" >>"\$QUORL_TEST_DIR/precmd-zsh" }
[ -r '$share/quorl.zsh' ] && . '$share/quorl.zsh'
source '$share/quorl.zsh'
EOF
  startSession zsh -i || return 0
  setVariable='%s=%s'
  unsetVariable='unset %s'
  commonChecks
  if waitFor fileHasLine "$work/precmd-zsh" 'precmd 3'; then
    pass "existing precmd function still runs and sees \$?"
  else
    fail "existing precmd function did not see status 3"
  fi
  finalChecks
}

# PROMPT_COMMAND a string, no HISTCONTROL: lines that begin with a space are kept in
# the history.
bashSession() {
  cat >"$home/.bashrc" <<EOF
PS1='QP> '
QUORL_COMMAND_MIN_SECONDS=0
PROMPT_COMMAND='echo "string \$?" >>"\$QUORL_TEST_DIR/prompt-bash"'
[ -r '$share/quorl.bash' ] && . '$share/quorl.bash'
source '$share/quorl.bash'
EOF
  startSession bash --noprofile --rcfile "$home/.bashrc" -i || return 0
  setVariable='%s=%s'
  unsetVariable='unset %s'
  commonChecks
  if waitFor fileHasLine "$work/prompt-bash" 'string 3'; then
    pass "existing PROMPT_COMMAND string still runs and sees \$?"
  else
    fail "existing PROMPT_COMMAND string did not see status 3"
  fi
  typeLine '(exit 4)'
  expect "line run entirely in a subshell" '4|(exit 4)' || true
  # As some tools do when set up after the integration; `true` would hide the status.
  # shellcheck disable=SC2016
  typeLine 'PROMPT_COMMAND="true; $PROMPT_COMMAND"'
  typeLine "sh -c 'exit 5'"
  # shellcheck disable=SC2016
  expect "PROMPT_COMMAND added to in front, status still seen" \
    '0|PROMPT_COMMAND="true; $PROMPT_COMMAND"' "5|sh -c 'exit 5'" || true
  finalChecks
}

# PROMPT_COMMAND an array changed after sourcing, a DEBUG trap of its own, no PS0
# piece, and HISTCONTROL as Debian's ~/.bashrc sets it.
bashArraySession() {
  cat >"$home/.bashrc" <<EOF
PS1='QP> '
HISTCONTROL=ignoreboth
HISTSIZE=1000
QUORL_COMMAND_MIN_SECONDS=0
PROMPT_COMMAND=('echo "array \$?" >>"\$QUORL_TEST_DIR/prompt-bash-array"' 'echo second >>"\$QUORL_TEST_DIR/prompt-bash-array"')
trap 'st=\$?; [[ \$BASH_COMMAND != "echo debug-probe" ]] || echo "trap \$st" >>"\$QUORL_TEST_DIR/debug-bash-array"' DEBUG
source '$share/quorl.bash'
source '$share/quorl.bash'
# Changed after the integration: an entry after its own, and a PS0 without its piece,
# so that only the DEBUG trap tells when a line starts.
PROMPT_COMMAND+=('echo appended >>"\$QUORL_TEST_DIR/prompt-bash-array"')
PS0=''
bind -x '"\C-t": echo bound-key >>"\$QUORL_TEST_DIR/prompt-bash-array"'
EOF
  startSession bash --noprofile --rcfile "$home/.bashrc" -i || return 0
  typeLine 'true'
  expect "start-up not reported, sourced twice yet reported once; success (true)" '0|true' || true
  typeLine "sh -c 'exit 3'"
  expect "exit status 3" "3|sh -c 'exit 3'" || true
  if waitFor fileHasLine "$work/prompt-bash-array" 'array 3' &&
    waitFor fileHasLine "$work/prompt-bash-array" 'second' &&
    waitFor fileHasLine "$work/prompt-bash-array" 'appended'; then
    pass "existing PROMPT_COMMAND array still runs and sees \$?"
  else
    fail "existing PROMPT_COMMAND array did not run or did not see status 3"
  fi
  typeLine 'false'
  typeLine 'echo debug-probe'
  expect "line after a failure" '1|false' '0|echo debug-probe' || true
  if waitFor fileHasLine "$work/debug-bash-array" 'trap 1'; then
    pass "existing DEBUG trap still runs and sees \$?"
  else
    fail "existing DEBUG trap did not run or did not see status 1"
  fi
  # Seen while bash reads it, and gone from the history before it runs; a repeat of the
  # line before it, but for the space, is no rerun.
  typeLine 'true repeated'
  # shellcheck disable=SC2016
  typeLine ' true not-in-history; history 3 >"$QUORL_TEST_DIR/history-inside"'
  typeLine ' true repeated'
  typeLine 'true after-private'
  # shellcheck disable=SC2016
  typeLine 'history 3 >"$QUORL_TEST_DIR/history-after"; echo "$HISTCONTROL $HISTSIZE" >"$QUORL_TEST_DIR/settings"'
  # shellcheck disable=SC2016
  expect "lines that begin with a space not reported (ignoreboth)" '0|true repeated' '0|true after-private' \
    '0|history 3 >"$QUORL_TEST_DIR/history-after"; echo "$HISTCONTROL $HISTSIZE" >"$QUORL_TEST_DIR/settings"' || true
  if [[ -f $work/history-inside && -f $work/history-after ]] &&
    ! grep -q not-in-history "$work/history-inside" "$work/history-after" &&
    grep -q 'true after-private' "$work/history-after"; then
    pass "that line is never in the history, not even while it runs"
  else
    fail "history shows the line: $(cat "$work/history-inside" "$work/history-after" 2>&1)"
  fi
  if [[ $(cat "$work/settings" 2>&1) == 'ignoreboth 1000' ]]; then
    pass "a line sees HISTCONTROL and HISTSIZE as set"
  else
    fail "a line sees HISTCONTROL and HISTSIZE as '$(cat "$work/settings" 2>&1)'"
  fi

  # A line left out of history (here as a repeat) is reported when the first command the
  # DEBUG trap saw is the start of the newest entry: neither a key binding nor an entry
  # added to PROMPT_COMMAND can pass for that command.
  typeLine 'true after-key-binding'
  expect "line before a key binding" '0|true after-key-binding' || true
  sendKeys C-t
  if waitFor fileHasLine "$work/prompt-bash-array" 'bound-key'; then
    typeLine 'true after-key-binding'
    expect "key binding run at the prompt not taken for the line" '0|true after-key-binding' || true
  else
    fail "key binding did not run"
  fi
  typeLine "PROMPT_COMMAND+=('echo added-now')"
  typeLine 'true after-added-entry'
  typeLine 'true after-added-entry'
  expect "entry added to PROMPT_COMMAND not taken for the next line" \
    "0|PROMPT_COMMAND+=('echo added-now')" '0|true after-added-entry' '0|true after-added-entry' || true
  typeLine 'echo a | grep a'
  expect "pipeline" '0|echo a | grep a' || true
  typeLine 'echo a | grep a'
  expect "pipeline run again, left out of history (ignoredups)" '0|echo a | grep a' || true
  # HISTSIZE=0 keeps no line; while one is read it can keep that one.
  typeLine 'HISTSIZE=0'
  typeLine ' true private-no-history'
  typeLine 'true public-no-history'
  typeLine 'HISTSIZE=1000'
  expect "HISTSIZE=0: lines seen all the same, the one that begins with a space not reported" \
    '0|HISTSIZE=0' '0|true public-no-history' '0|HISTSIZE=1000' || true
  typeLine 'sleep 0.3 && true second-command'
  if expect "timed from the start of the line" '0|sleep 0.3 && true second-command'; then
    checkSeconds "line with sleep 0.3 first takes over 0.25 seconds" \
      'sleep 0.3 && true second-command' 0.25 5
  fi
  finalChecks
}

fishSession() {
  cat >"$home/.config/fish/config.fish" <<EOF
set -g fish_greeting
set -g QUORL_COMMAND_MIN_SECONDS 0
function fish_prompt; printf 'QP> '; end
test -r '$share/quorl.fish'; and source '$share/quorl.fish'
source '$share/quorl.fish'
EOF
  startSession fish -i || return 0
  setVariable='set -g %s %s'
  unsetVariable='set -e %s'
  commonChecks
  # fish keeps the previous status for a line that only starts a background job.
  typeLine 'false'
  typeLine 'sleep 0.2 &'
  expect "line that only starts a background job: status 0, not the previous line's" \
    '1|false' '0|sleep 0.2 &' || true
  waitFor screenHas "'sleep 0.2 &' has ended" || true
  finalChecks
}

# The defaults session of a shell ($1: bash, zsh or fish), started before the others and
# checked after them, so that its ten-second line runs meanwhile. Its start-up file has a
# threshold that is not a number, the guarded line of the README for a file that has been
# removed, and that line again for the real file, with its standard error to a file.
startDefaults() {
  local shell=$1 rc
  session=$shell-defaults
  command -v "$shell" >/dev/null || return 0
  prepareHome
  mkdir -p "$work/removed"
  touch "$work/removed/quorl.$shell"
  rm "$work/removed/quorl.$shell"
  case $shell in
    bash | zsh)
      rc=$home/.zshrc
      [[ $shell == zsh ]] || rc=$home/.bashrc
      cat >"$rc" <<EOF
PS1='QP> '
PROMPT='QP> '
QUORL_COMMAND_MIN_SECONDS='1,5'
[ -r '$work/removed/quorl.$shell' ] && . '$work/removed/quorl.$shell'
{ [ -r '$share/quorl.$shell' ] && . '$share/quorl.$shell'; } 2>'$work/stderr-$session'
EOF
      ;;
    fish)
      cat >"$home/.config/fish/config.fish" <<EOF
set -g fish_greeting
function fish_prompt; printf 'QP> '; end
set -g QUORL_COMMAND_MIN_SECONDS 1,5
test -r '$work/removed/quorl.fish'; and source '$work/removed/quorl.fish'
begin; test -r '$share/quorl.fish'; and source '$share/quorl.fish'; end 2>'$work/stderr-$session'
EOF
      ;;
  esac
  if [[ $shell == bash ]]; then
    startSession bash --noprofile --rcfile "$home/.bashrc" -i || return 0
  else
    startSession "$shell" -i || return 0
  fi
  local shown
  shown=$(screen)
  if [[ ${shown//[[:space:]]/} == 'QP>' ]]; then
    pass "guarded start-up line for a removed file: nothing on the screen"
  else
    fail "screen at start-up: $shown"
  fi
  typeLine 'true quick'
  typeLine "$work/bin/vim"
  typeLine 'sleep 10.1'
}

checkDefaults() {
  session=$1-defaults
  log=$work/log-$session
  cursor=0
  sessionAlive || return 0
  local -a lines
  mapfile -t lines <"$work/stderr-$session"
  if ((${#lines[@]} == 1)) && [[ ${lines[0]} == *QUORL_COMMAND_MIN_SECONDS* && ${lines[0]} == *10* ]]; then
    pass "threshold that is not a number: one line on stderr naming it and the default"
  else
    fail "stderr when sourced: $(printf '[%s] ' "${lines[@]}")"
  fi
  if expect "that default, 10 seconds, drops quick lines, not a longer one; vim ignored by default" \
    '0|sleep 10.1'; then
    checkSeconds "sleep 10.1 takes between 10 and 20 seconds" 'sleep 10.1' 10 20
  fi
  tmux -L "$socket" kill-session -t "$session" 2>/dev/null || true
}

# The three files carry the same default list of ignored programs.
checkDefaultLists() {
  session=all
  local shell list first='' same=1 lists=''
  for shell in bash zsh fish; do
    command -v "$shell" >/dev/null || continue
    # shellcheck disable=SC2016
    case $shell in
      bash) list=$(bash --norc --noprofile -i -c '. "$1"; echo "$_quorl_default_ignore"' _ "$share/quorl.bash" 2>/dev/null) ;;
      zsh) list=$(zsh -f -i -c '. "$0"; echo "$_quorl_default_ignore"' "$share/quorl.zsh" 2>/dev/null) ;;
      fish) list=$(fish --no-config -i -c 'source $argv[1]; echo "$_quorl_default_ignore"' "$share/quorl.fish" 2>/dev/null) ;;
    esac
    list=$(tr -s '[:space:]' ' ' <<<"$list")
    lists+="$shell: '$list'; "
    [[ -n $first ]] || first=$list
    [[ $list == "$first" && $list == *' vim '* ]] || same=''
  done
  if [[ -n $same ]]; then pass "the same default QUORL_COMMAND_IGNORE in every shell"; else
    fail "default lists differ: $lists"
  fi
}

# runSession NAME SHELL FUNCTION
runSession() {
  session=$1
  if ! command -v "$2" >/dev/null; then
    echo "skip - $session: $2 is not installed"
    return 0
  fi
  prepareHome
  "$3"
}

if ! command -v tmux >/dev/null; then
  fail "tmux is not installed"
else
  checkDefaultLists
  for shell in zsh bash fish; do startDefaults "$shell"; done
  runSession zsh zsh zshSession
  runSession bash bash bashSession
  runSession bash-array bash bashArraySession
  runSession fish fish fishSession
  for shell in zsh bash fish; do checkDefaults "$shell"; done
fi

echo "$passed passed, $failed failed"
((failed == 0))
