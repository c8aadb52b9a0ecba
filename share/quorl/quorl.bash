# SPDX-License-Identifier: GPL-3.0-or-later
# quorl shell integration for bash 5. In ~/.bashrc, the file of a `cmake --install`
# (/usr/local/share/quorl) or else of the Debian package (/usr/share/quorl):
#   for f in /usr/local/share/quorl/quorl.bash /usr/share/quorl/quorl.bash; do [ -r $f ] && . $f && break; done; unset f
# A line that begins with a space is never reported.
# QUORL_COMMAND_MIN_SECONDS, e.g. 2.5, reports only lines that ran at least that long
# (default 10; 0 reports every line).
# QUORL_COMMAND_IGNORE, e.g. "vim less man ssh", replaces the list of programs whose lines
# are never reported (default: the editors, pagers and session programs listed below).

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
# - While bash reads a line, ignorespace is left out of HISTCONTROL (and HISTSIZE is one
#   larger, so that no old entry makes room): a line that begins with a space is then
#   stored too, and seen. Once the line is read, _quorl_close_window puts both back and
#   deletes that entry again, before the line runs, as bash would never have stored it.
_quorl_armed=
_quorl_window=
_quorl_window_control=
_quorl_window_size=
_quorl_saved_control=
_quorl_set_control=
_quorl_saved_size=
_quorl_entry=
_quorl_entry_known=
_quorl_entry_stored=
_quorl_entry_noted=
_quorl_armed_histcmd=
_quorl_armed_number=
_quorl_ps0_began=
_quorl_began=
_quorl_first=
_quorl_history_seen=
_quorl_debug_trap_set=
_quorl_previous_debug_status=0
_quorl_number_prompt='\#'

_quorl_default_min_seconds=10
# Full-screen and session programs: their lines are over when the user leaves them.
_quorl_default_ignore='vi vim nvim view vimdiff nano pico emacs emacsclient micro hx kak
joe mcedit less more most man info ssh mosh telnet tmux screen zellij byobu top htop btop
atop iotop watch mc ranger nnn lf vifm tig ncdu'

# Microseconds since 1970. EPOCHREALTIME uses the locale's decimal point, so only its
# digits are kept; it always has six of them after the point.
_quorl_now() {
  _quorl_result=${EPOCHREALTIME//[^0-9]/}
}

# Turns a plain decimal such as "2.5" into microseconds in _quorl_result; fails for
# anything else. More than twelve digits before the point count as 999999999999 seconds.
_quorl_micros() {
  local text=$1 whole fraction=''
  [[ -n $text && $text != *[^0-9.]* && $text != *.*.* && $text == *[0-9]* ]] || return 1
  whole=${text%%.*}
  whole=${whole#"${whole%%[^0]*}"}
  ((${#whole} <= 12)) || whole=999999999999
  [[ $text != *.* ]] || fraction=${text#*.}
  fraction=${fraction}000000
  _quorl_result=$((10#0${whole} * 1000000 + 10#${fraction:0:6}))
}

# The least duration reported, in microseconds in _quorl_result: QUORL_COMMAND_MIN_SECONDS,
# or the default when it is unset, empty or not a plain decimal.
_quorl_min_micros() {
  _quorl_micros "${QUORL_COMMAND_MIN_SECONDS-}" || _quorl_micros "$_quorl_default_min_seconds"
}

# Succeeds when the program that the line in $1 runs is in QUORL_COMMAND_IGNORE (or the
# default list when it is unset), by its name or its base name. The words of the first
# line, split at blanks, are looked through: variable assignments, a leading backslash,
# and the wrappers that run the command after their options.
_quorl_ignored() {
  local ignore=" ${QUORL_COMMAND_IGNORE-$_quorl_default_ignore} " word rest letter
  local wrapper='' shorts='' longs='' skip='' quote='' line=${1%%$'\n'*}
  ignore=${ignore//[[:space:]]/ }
  while :; do
    line=${line#"${line%%[^$' \t']*}"}
    [[ -n $line ]] || break
    word=${line%%[$' \t']*}
    line=${line:${#word}}
    if [[ -n $quote ]]; then
      [[ $word != *"$quote"* ]] || quote=''
      continue
    fi
    if [[ -n $skip ]]; then
      skip=''
      continue
    fi
    if [[ -n $wrapper ]]; then
      case $word in
        --) wrapper='' && continue ;;
        --*=*) continue ;;
        --?*)
          [[ " $longs " != *" ${word#--} "* ]] || skip=1
          continue
          ;;
        -?*)
          rest=${word#-}
          while [[ -n $rest ]]; do
            letter=${rest:0:1}
            rest=${rest:1}
            if [[ $shorts == *"$letter"* ]]; then
              [[ -n $rest ]] || skip=1
              break
            fi
          done
          continue
          ;;
      esac
      wrapper=''
    fi
    word=${word#\\}
    if [[ $word =~ ^[A-Za-z_][A-Za-z0-9_]*=([\'\"]?)(.*)$ ]]; then
      # A quoted value may go on in the next words.
      [[ -z ${BASH_REMATCH[1]} || ${BASH_REMATCH[2]} == *"${BASH_REMATCH[1]}"* ]] ||
        quote=${BASH_REMATCH[1]}
      continue
    fi
    wrapper=1 shorts='' longs=''
    case $word in
      command | builtin | nohup) ;;
      exec) shorts=a ;;
      time) shorts=fo longs='format output' ;;
      nice) shorts=n longs=adjustment ;;
      sudo)
        shorts=CDgpRrTtUu
        longs='chdir chroot close-from command-timeout group other-user prompt role type user'
        ;;
      doas) shorts=Cu ;;
      *) [[ $ignore == *" $word "* || $ignore == *" ${word##*/} "* ]] && return 0 || return 1 ;;
    esac
  done
  return 1
}

# The text of a `history 1` line ("%5d%c %s": the number, a mark, a space, the line),
# with the line's own leading blanks.
_quorl_history_text() {
  local entry=$1
  entry=${entry#"${entry%%[^[:space:]]*}"}
  entry=${entry#"${entry%%[^0-9]*}"}
  _quorl_result=${entry:2}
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
  _quorl_note_entry running
  _quorl_close_window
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
  (exec "$program" command --status "$1" --seconds "$2" -- "$3" &) </dev/null >/dev/null 2>&1
}

# Opens the window described at the top, for the line about to be read, when HISTCONTROL
# asks for ignorespace, or when HISTSIZE is 0 and bash would store no line at all.
_quorl_open_window() {
  local part rest control='' asked=''
  _quorl_window_control=
  _quorl_window_size=
  if [[ :${HISTCONTROL-}: == *:ignore@(space|both):* ]]; then
    rest=$HISTCONTROL:
    while [[ -n $rest ]]; do
      part=${rest%%:*}
      rest=${rest#*:}
      case $part in
        ignorespace) asked=1 ;;
        ignoreboth) asked=1 control+=${control:+:}ignoredups ;;
        *) control+=${control:+:}$part ;;
      esac
    done
  fi
  # A read-only variable stays as it is; its lines are then simply not seen.
  if [[ -n $asked && ${HISTCONTROL@a} != *r* ]]; then
    _quorl_saved_control=$HISTCONTROL
    HISTCONTROL=$control
    _quorl_window_control=1
    _quorl_set_control=$control
  fi
  if [[ -n ${HISTSIZE-} && $HISTSIZE != *[^0-9]* && ${#HISTSIZE} -le 9 && ${HISTSIZE@a} != *r* ]] &&
    [[ -n $_quorl_window_control || $((10#$HISTSIZE)) == 0 ]]; then
    _quorl_saved_size=$HISTSIZE
    HISTSIZE=$((10#$HISTSIZE + 1))
    _quorl_window_size=$HISTSIZE
  fi
  [[ -z $_quorl_window_control && -z $_quorl_window_size ]] || _quorl_window=1
}

# Notes whether bash stored the line in its history: $1 is "running" in the line's
# first command, "ended" at the prompt after a line that ran none. HISTCMD, as read at
# the arming, is the number the line gets if it is stored; while it runs HISTCMD is that
# number if it was stored, and one less if not; at the next prompt one more or the same.
# Without a usable HISTCMD the newest entry is compared with the one seen at the arming.
_quorl_note_entry() {
  [[ -z $_quorl_entry_noted ]] || return 0
  _quorl_entry_noted=1
  _quorl_entry_stored=
  [[ -o history ]] || return 0
  if [[ -n $_quorl_armed_histcmd ]]; then
    if [[ $1 == running ]]; then
      ((HISTCMD != _quorl_armed_histcmd)) || _quorl_entry_stored=1
    else
      ((HISTCMD <= _quorl_armed_histcmd)) || _quorl_entry_stored=1
    fi
    return 0
  fi
  _quorl_read_entry
  [[ $_quorl_result == "$_quorl_history_seen" || -z $_quorl_entry ]] || _quorl_entry_stored=1
}

# The newest history entry: its text in _quorl_entry, the whole `history 1` line in
# _quorl_result.
_quorl_read_entry() {
  local entry
  entry=$(HISTTIMEFORMAT='' builtin history 1)
  _quorl_history_text "$entry"
  _quorl_entry=$_quorl_result
  _quorl_entry_known=1
  _quorl_result=$entry
}

# Ends the window once the line has been read: deletes the line's history entry if it
# begins with a space and the user asked for ignorespace, and puts HISTCONTROL and
# HISTSIZE back unless something else set them meanwhile.
_quorl_close_window() {
  [[ -n $_quorl_window ]] || return 0
  _quorl_window=
  if [[ -n $_quorl_entry_stored ]]; then
    [[ -n $_quorl_entry_known ]] || _quorl_read_entry
    [[ -z $_quorl_window_control || $_quorl_entry != ' '* ]] || builtin history -d -1
  fi
  if [[ -n $_quorl_window_control && ${HISTCONTROL-} == "$_quorl_set_control" ]]; then
    HISTCONTROL=$_quorl_saved_control
  fi
  if [[ -n $_quorl_window_size && ${HISTSIZE-} == "$_quorl_window_size" ]]; then
    HISTSIZE=$_quorl_saved_size
  fi
}

# $1 the line's status, $2 when it began, $3 its first command; $4 set when the history
# entry was noted already, $5 set when it is the line's, $6 its text.
_quorl_report() {
  local status=$1 began=$2 first=$3 known=$4 stored=$5 text=$6 elapsed line seconds
  _quorl_now
  elapsed=$((_quorl_result - began))
  ((elapsed >= 0)) || elapsed=0
  _quorl_min_micros
  ((elapsed >= _quorl_result)) || return 0

  if [[ -z $known ]]; then
    _quorl_read_entry
    text=$_quorl_entry
  fi
  # The line as typed is the newest history entry, if bash stored it. If it did not
  # (ignoredups, HISTIGNORE, history off), the line is reported only when the newest
  # entry is plainly this same line run again: any other line might have begun with a
  # space.
  [[ -n $text && $text != ' '* ]] || return 0
  if [[ -n $stored ]]; then
    line=$text
  else
    [[ -n $first ]] || return 0
    case $text in
      "$first" | "$first"[[:space:]\;\&\|]*) line=$text ;;
      *) return 0 ;;
    esac
  fi

  ! _quorl_ignored "$line" || return 0
  printf -v seconds '%d.%06d' $((elapsed / 1000000)) $((elapsed % 1000000))
  _quorl_send "$status" "$seconds" "$line"
}

# First PROMPT_COMMAND entry. Returns the line's status so that the entries after it
# still see it in $?.
_quorl_precmd() {
  local status=$?
  _quorl_note_entry ended
  _quorl_close_window
  local began=${_quorl_ps0_began:-$_quorl_began} first=$_quorl_first
  local known=$_quorl_entry_known stored=$_quorl_entry_stored text=$_quorl_entry
  _quorl_armed=
  _quorl_ps0_began=
  _quorl_began=
  _quorl_first=
  _quorl_entry_known=
  _quorl_entry_stored=
  _quorl_entry_noted=
  _quorl_entry=
  [[ -z $began ]] || _quorl_report "$status" "$began" "$first" "$known" "$stored" "$text"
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
  _quorl_armed_histcmd=
  if [[ ${HISTCMD-} == +([0-9]) ]]; then
    _quorl_armed_histcmd=$HISTCMD
  else
    _quorl_history_seen=$(HISTTIMEFORMAT='' builtin history 1)
  fi
  _quorl_entry=
  _quorl_entry_known=
  _quorl_entry_stored=
  _quorl_entry_noted=
  _quorl_open_window
  _quorl_armed_number=${_quorl_number_prompt@P}
  _quorl_armed=1
  return "$status"
}
declare -f -t _quorl_arm

if [[ -n ${QUORL_COMMAND_MIN_SECONDS-} ]] && ! _quorl_micros "$QUORL_COMMAND_MIN_SECONDS"; then
  printf 'quorl: QUORL_COMMAND_MIN_SECONDS is not a number of seconds; using the default, %s\n' \
    "$_quorl_default_min_seconds" >&2
fi

_quorl_order_prompt_command
# The subscript does the work; the expansion itself is empty. Without promptvars
# bash would print it as it stands.
if shopt -q promptvars; then
  # shellcheck disable=SC2016
  PS0=${PS0-}'${_quorl_ps0[_quorl_ps0_began=${EPOCHREALTIME//[^0-9]/}]-}'
fi
