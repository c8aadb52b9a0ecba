# quorl shell integration for bash 5: add `source /usr/share/quorl/quorl.bash` to ~/.bashrc.
# QUORL_COMMAND_MIN_SECONDS, e.g. 2.5, reports only lines that ran at least that long (default 0).
# QUORL_COMMAND_IGNORE, e.g. "vim less man ssh", never reports lines with one of these first words.

# shellcheck shell=bash

[[ $- == *i* ]] || return 0
[[ -z ${_quorl_loaded-} ]] || return 0
[[ -n ${EPOCHREALTIME-} ]] || return 0 # bash older than 5.0
_quorl_loaded=1

# How a line is followed:
# - PROMPT_COMMAND starts with _quorl_precmd, which reports the line that just ended,
#   and ends with _quorl_arm, which arms the DEBUG trap for the next line.
# - PS0 is expanded in this shell right after bash has read a line and before it runs
#   it, and never for an empty or abandoned line; our piece of it notes the time.
# - The DEBUG trap notes the first command of the line (and the time, should our PS0
#   piece have been dropped). Only a command of a line read after the arming counts:
#   bash's command number (\# in a prompt) moves on when it reads a line, not for the
#   commands of PROMPT_COMMAND, key bindings or completion.
_quorl_armed=
_quorl_armed_number=
_quorl_ps0_began=
_quorl_began=
_quorl_first=
_quorl_history_seen=
_quorl_debug_trap_set=
_quorl_previous_debug_status=0
_quorl_number_prompt='\#'

# Microseconds since 1970. EPOCHREALTIME uses the locale's decimal point, so only its
# digits are kept; it always has six of them after the point.
_quorl_now() {
  _quorl_result=${EPOCHREALTIME//[^0-9]/}
}

# Turns a plain decimal such as "2.5" into microseconds in _quorl_result; fails for
# anything else.
_quorl_micros() {
  local text=$1 whole fraction=''
  [[ -n $text && $text != *[^0-9.]* && $text != *.*.* && $text == *[0-9]* ]] || return 1
  whole=${text%%.*}
  [[ $text != *.* ]] || fraction=${text#*.}
  fraction=${fraction}000000
  _quorl_result=$((10#${whole:-0} * 1000000 + 10#${fraction:0:6}))
}

# The text of a `history 1` line, without its number.
_quorl_history_text() {
  local entry=$1
  entry=${entry#"${entry%%[^[:space:]]*}"}
  entry=${entry#"${entry%%[^0-9]*}"}
  entry=${entry#\*}
  _quorl_result=${entry#"${entry%%[^[:space:]]*}"}
}

# DEBUG trap. The argument is the caller's $_, handed back as this call's last
# argument so that $_ survives the trap.
_quorl_debug() {
  _quorl_previous_debug_status=$?
  [[ -n $_quorl_armed && $BASH_COMMAND != _quorl_precmd ]] || return 0
  [[ ${_quorl_number_prompt@P} != "$_quorl_armed_number" ]] || return 0
  _quorl_armed=
  _quorl_now
  _quorl_began=$_quorl_result
  _quorl_first=$BASH_COMMAND
  return 0
}

# Hands the status seen by the DEBUG trap on to a DEBUG trap that was set before ours.
_quorl_debug_status() {
  return "$_quorl_previous_debug_status"
}

# Starts quorl detached: the subshell exits at once, so the prompt never waits, and
# the job is never in this shell's job table.
_quorl_send() {
  local program=${QUORL_BIN:-quorl}
  type -P -- "$program" >/dev/null || return 0
  if (($# > 2)); then
    (exec "$program" command --status "$1" --seconds "$2" -- "$3" &) </dev/null >/dev/null 2>&1
  else
    (exec "$program" command --status "$1" --seconds "$2" &) </dev/null >/dev/null 2>&1
  fi
}

_quorl_report() {
  local status=$1 began=$2 first=$3 elapsed line='' entry word ignore seconds
  _quorl_now
  elapsed=$((_quorl_result - began))
  ((elapsed >= 0)) || elapsed=0
  if _quorl_micros "${QUORL_COMMAND_MIN_SECONDS-}" && ((elapsed < _quorl_result)); then
    return 0
  fi

  # The line as typed is the newest history entry, if bash stored it. If it did not
  # (ignorespace, ignoredups, history off), fall back to the first command, unless the
  # newest entry is plainly this same line run again.
  entry=$(HISTTIMEFORMAT='' builtin history 1)
  _quorl_history_text "$entry"
  if [[ $entry != "$_quorl_history_seen" && -n $_quorl_result ]]; then
    line=$_quorl_result
  elif [[ -n $first ]]; then
    line=$first
    case $_quorl_result in
      "$first" | "$first"[[:space:]\;\&\|]*) line=$_quorl_result ;;
    esac
  fi

  if [[ -n $line ]]; then
    word=${line#"${line%%[^[:space:]]*}"}
    word=${word%%[[:space:]]*}
    ignore=${QUORL_COMMAND_IGNORE-}
    ignore=" ${ignore//[[:space:]]/ } "
    [[ -z $word || $ignore != *" $word "* ]] || return 0
  fi

  printf -v seconds '%d.%06d' $((elapsed / 1000000)) $((elapsed % 1000000))
  if [[ -n $line ]]; then
    _quorl_send "$status" "$seconds" "$line"
  else
    _quorl_send "$status" "$seconds"
  fi
}

# First PROMPT_COMMAND entry. Returns the line's status so that the entries after it
# still see it in $?.
_quorl_precmd() {
  local status=$?
  local began=${_quorl_ps0_began:-$_quorl_began} first=$_quorl_first
  _quorl_armed=
  _quorl_ps0_began=
  _quorl_began=
  _quorl_first=
  [[ -z $began ]] || _quorl_report "$status" "$began" "$first"
  return "$status"
}

# An entry of PROMPT_COMMAND without _quorl_precmd.
_quorl_without_precmd() {
  local text=${1//_quorl_precmd$'\n'/}
  text=${text//_quorl_precmd;/}
  [[ $text != _quorl_precmd ]] || text=''
  _quorl_result=$text
}

# Puts _quorl_precmd first in PROMPT_COMMAND, and _quorl_arm last unless it is there
# already, keeping whatever else is there as it is; an array stays an array.
# _quorl_arm stays put once in, since other tools want to be last too (bash-preexec
# does); the DEBUG trap takes no command run after it for the user's.
_quorl_order_prompt_command() {
  local entry arm=''
  local -a entries=()
  if [[ ${PROMPT_COMMAND[*]@a} == *a* ]]; then
    [[ ${PROMPT_COMMAND[0]-} != _quorl_precmd ]] || return 0
    for entry in "${PROMPT_COMMAND[@]}"; do
      _quorl_without_precmd "$entry"
      [[ -z $_quorl_result ]] || entries+=("$_quorl_result")
      [[ $_quorl_result != *_quorl_arm* ]] || arm=1
    done
    [[ -n $arm ]] || entries+=(_quorl_arm)
    PROMPT_COMMAND=(_quorl_precmd "${entries[@]}")
  else
    [[ ${PROMPT_COMMAND-} != _quorl_precmd$'\n'* ]] || return 0
    _quorl_without_precmd "${PROMPT_COMMAND-}"
    [[ $_quorl_result == *_quorl_arm* ]] || _quorl_result+=${_quorl_result:+$'\n'}_quorl_arm
    # shellcheck disable=SC2178
    PROMPT_COMMAND=_quorl_precmd$'\n'$_quorl_result
  fi
}

# Sets our DEBUG trap, running after it the DEBUG trap found in place (given as
# `trap -p` prints it), if any.
_quorl_set_debug_trap() {
  local previous=${1#trap -- }
  previous=${previous% DEBUG}
  if [[ -n $previous ]]; then
    eval "previous=$previous"
    # shellcheck disable=SC2064
    trap "_quorl_debug \"\$_\""$'\n'"_quorl_debug_status \"\$_\""$'\n'"$previous" DEBUG
  else
    trap '_quorl_debug "$_"' DEBUG
  fi
}

# Last PROMPT_COMMAND entry: from here on the next command read is the user's.
_quorl_arm() {
  local status=$?
  if [[ -z $_quorl_debug_trap_set ]]; then
    # A sourced file cannot see the DEBUG trap of the shell sourcing it, so the trap
    # goes in at the first prompt; the trace attribute, dropped right here, lets this
    # one call see a trap set in ~/.bashrc.
    declare -f +t _quorl_arm
    _quorl_debug_trap_set=1
    _quorl_set_debug_trap "$(trap -p DEBUG)"
  fi
  # Someone may have added to PROMPT_COMMAND since; ahead of _quorl_precmd their
  # entries could hide the line's status. This takes effect from the next prompt.
  _quorl_order_prompt_command
  _quorl_history_seen=$(HISTTIMEFORMAT='' builtin history 1)
  _quorl_armed_number=${_quorl_number_prompt@P}
  _quorl_armed=1
  return "$status"
}
declare -f -t _quorl_arm

_quorl_order_prompt_command
# The subscript does the work; the expansion itself is empty. Without promptvars
# bash would print it as it stands.
if shopt -q promptvars; then
  # shellcheck disable=SC2016
  PS0=${PS0-}'${_quorl_ps0[_quorl_ps0_began=${EPOCHREALTIME//[^0-9]/}]-}'
fi
