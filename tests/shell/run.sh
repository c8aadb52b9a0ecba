#!/usr/bin/env bash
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

# expect NAME STATUS|WORDS...: the next reports must be exactly these.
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
    if [[ $(recordStatus "$record") != "${expected%%|*}" ]]; then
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

  sendKeys -l -- 'false never-run'
  if waitFor screenHas 'QP> false never-run'; then
    sendKeys C-c
    typeLine 'true after-ctrl-c'
    expect "line abandoned with Ctrl-C not reported" '0|true after-ctrl-c' || true
  else
    fail "typed line never showed up on the screen"
  fi

  local setMin unsetMin setIgnore unsetIgnore
  # shellcheck disable=SC2059
  {
    printf -v setMin "$setVariable" QUORL_COMMAND_MIN_SECONDS 0.5
    printf -v unsetMin "$unsetVariable" QUORL_COMMAND_MIN_SECONDS
    printf -v setIgnore "$setVariable" QUORL_COMMAND_IGNORE "'cat  echo falsely'"
    printf -v unsetIgnore "$unsetVariable" QUORL_COMMAND_IGNORE
  }
  typeLine "$setMin"
  typeLine 'true quick'
  typeLine 'sleep 0.7'
  typeLine "$unsetMin"
  if expect "QUORL_COMMAND_MIN_SECONDS=0.5 drops quick lines only" '0|sleep 0.7' "0|$unsetMin"; then
    checkSeconds "sleep 0.7 takes between 0.6 and 5 seconds" 'sleep 0.7' 0.6 5
  fi

  typeLine "$setIgnore"
  typeLine 'echo hidden'
  typeLine '  cat /dev/null'
  typeLine 'echo hidden | cat'
  typeLine 'false shown'
  typeLine 'true cat echo'
  typeLine "$unsetIgnore"
  expect "QUORL_COMMAND_IGNORE drops lines by their first word only" \
    "0|$setIgnore" '1|false shown' '0|true cat echo' "0|$unsetIgnore" || true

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
  jobs=$(screen | grep -E '^\[[0-9]+\]|Done|has ended|[Jj]ob [0-9]' || true)
  if [[ -z $jobs ]]; then pass "no job messages on the screen"; else
    fail "job messages on the screen: $jobs"
  fi
  tmux -L "$socket" kill-session -t "$session" 2>/dev/null || true
}

zshSession() {
  cat >"$home/.zshrc" <<EOF
PROMPT='QP> '
precmd() { print -r -- "precmd \$?" >>"\$QUORL_TEST_DIR/precmd-zsh" }
source '$share/quorl.zsh'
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

# PROMPT_COMMAND a string.
bashSession() {
  cat >"$home/.bashrc" <<EOF
PS1='QP> '
PROMPT_COMMAND='echo "string \$?" >>"\$QUORL_TEST_DIR/prompt-bash"'
source '$share/quorl.bash'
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
  typeLine ' true not-in-history'
  expect "line left out of history (ignorespace)" '0|true not-in-history' || true
  # Lines left out of history are reported from the first command the DEBUG trap saw:
  # neither a key binding nor an entry added to PROMPT_COMMAND can pass for it.
  sendKeys C-t
  if waitFor fileHasLine "$work/prompt-bash-array" 'bound-key'; then
    typeLine ' true after-key-binding'
    expect "key binding run at the prompt not taken for the line" '0|true after-key-binding' || true
  else
    fail "key binding did not run"
  fi
  typeLine "PROMPT_COMMAND+=('echo added-now')"
  typeLine ' true after-added-entry'
  expect "entry added to PROMPT_COMMAND not taken for the next line" \
    "0|PROMPT_COMMAND+=('echo added-now')" '0|true after-added-entry' || true
  typeLine 'echo a | grep a'
  expect "pipeline" '0|echo a | grep a' || true
  typeLine 'echo a | grep a'
  expect "pipeline run again, left out of history (ignoredups)" '0|echo a | grep a' || true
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
function fish_prompt; printf 'QP> '; end
source '$share/quorl.fish'
source '$share/quorl.fish'
EOF
  startSession fish -i || return 0
  setVariable='set -g %s %s'
  unsetVariable='set -e %s'
  commonChecks
  finalChecks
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
  runSession zsh zsh zshSession
  runSession bash bash bashSession
  runSession bash-array bash bashArraySession
  runSession fish fish fishSession
fi

echo "$passed passed, $failed failed"
((failed == 0))
