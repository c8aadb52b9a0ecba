# SPDX-License-Identifier: GPL-3.0-or-later
# quorl shell integration for zsh. In ~/.zshrc, the file of a `cmake --install`
# (/usr/local/share/quorl) or else of the Debian package (/usr/share/quorl):
#   for f in /usr/local/share/quorl/quorl.zsh /usr/share/quorl/quorl.zsh; do [ -r $f ] && . $f && break; done; unset f
# A line that begins with a space is never reported.
# QUORL_COMMAND_MIN_SECONDS, e.g. 2.5, reports only lines that ran at least that long
# (default 10; 0 reports every line).
# QUORL_COMMAND_IGNORE, e.g. "vim less man ssh", replaces the list of programs whose lines
# are never reported (default: the editors, pagers and session programs listed below).

[[ -o interactive ]] || return 0
(( ${+_quorl_loaded} )) && return 0
zmodload zsh/datetime 2>/dev/null || return 0
autoload -Uz add-zsh-hook
typeset -g _quorl_loaded=1

# The line being run: set by preexec, cleared by precmd. zsh calls neither hook for
# an empty or abandoned line, and only precmd at start-up. The line as typed, before
# HIST_REDUCE_BLANKS or anything else shortens it, comes from zshaddhistory, which zsh
# calls for every line it reads, whatever it then keeps.
typeset -g _quorl_running= _quorl_line= _quorl_private= _quorl_typed= _quorl_typed_set=
typeset -gF _quorl_began=0

typeset -g _quorl_default_min_seconds=10
# Full-screen and session programs: their lines are over when the user leaves them.
typeset -g _quorl_default_ignore='vi vim nvim view vimdiff nano pico emacs emacsclient micro hx kak
joe mcedit less more most man info ssh mosh telnet tmux screen zellij byobu top htop btop
atop iotop watch mc ranger nnn lf vifm tig ncdu'

# Turns a plain decimal such as "2.5" into microseconds in REPLY; fails for anything
# else. More than twelve digits before the point count as 999999999999 seconds.
_quorl_micros() {
  emulate -L zsh
  setopt extendedglob
  local text=$1 whole fraction=
  [[ -n $text && $text != *[^0-9.]* && $text != *.*.* && $text == *[0-9]* ]] || return 1
  whole=${text%%.*}
  whole=${whole##0##}
  [[ $text != *.* ]] || fraction=${text#*.}
  (( ${#whole} <= 12 )) || whole=999999999999
  fraction=${fraction}000000
  REPLY=$(( 10#0${whole} * 1000000 + 10#${fraction[1,6]} ))
}

# Succeeds when the program that the line in $1 runs is in QUORL_COMMAND_IGNORE (or the
# default list when it is unset), by its name or its base name. The words of the first
# line, split at blanks, are looked through: variable assignments, a leading backslash,
# and the wrappers that run the command after their options.
_quorl_ignored() {
  emulate -L zsh
  setopt extendedglob
  local word rest letter value wrapper= shorts= longs= skip= quote=
  local -a words ignore
  ignore=( ${=${QUORL_COMMAND_IGNORE-$_quorl_default_ignore}} )
  words=( ${(s: :)${${1%%$'\n'*}//$'\t'/ }} )
  for word in $words; do
    if [[ -n $quote ]]; then
      [[ $word != *"$quote"* ]] || quote=
      continue
    fi
    if [[ -n $skip ]]; then
      skip=
      continue
    fi
    if [[ -n $wrapper ]]; then
      case $word in
        (--) wrapper=; continue ;;
        (--*=*) continue ;;
        (--?*)
          (( ${${(s: :)longs}[(Ie)${word#--}]} )) && skip=1
          continue
          ;;
        (-?*)
          rest=${word#-}
          while [[ -n $rest ]]; do
            letter=${rest[1]}
            rest=${rest[2,-1]}
            if [[ $shorts == *"$letter"* ]]; then
              [[ -n $rest ]] || skip=1
              break
            fi
          done
          continue
          ;;
      esac
      wrapper=
    fi
    word=${word#\\}
    if [[ $word == [A-Za-z_][A-Za-z0-9_]#=* ]]; then
      # A quoted value may go on in the next words.
      value=${word#*=}
      [[ $value == [\'\"]* && ${value[2,-1]} != *"${value[1]}"* ]] && quote=${value[1]}
      continue
    fi
    wrapper=1 shorts= longs=
    case $word in
      (command|builtin|nohup) ;;
      (exec) shorts=a ;;
      (time) shorts=fo longs='format output' ;;
      (nice) shorts=n longs=adjustment ;;
      (sudo)
        shorts=CDgpRrTtUu
        longs='chdir chroot close-from command-timeout group other-user prompt role type user'
        ;;
      (doas) shorts=Cu ;;
      (*) (( ${ignore[(Ie)$word]} || ${ignore[(Ie)${word##*/}]} )); return ;;
    esac
  done
  return 1
}

_quorl_addhistory() {
  _quorl_typed=${1%$'\n'}
  _quorl_typed_set=1
  return 0
}

_quorl_preexec() {
  emulate -L zsh
  # Without zshaddhistory's line, $1 is the history line, empty when zsh has dropped it
  # already; a line whose text is not known cannot be known not to begin with a space.
  local typed=$1
  [[ -z $_quorl_typed_set ]] || typed=$_quorl_typed
  _quorl_line=$typed
  _quorl_private=
  [[ -n $typed && $typed != ' '* ]] || _quorl_private=1
  (( _quorl_began = EPOCHREALTIME ))
  _quorl_running=1
}

_quorl_precmd() {
  local -i st=$?
  emulate -L zsh
  _quorl_typed=
  _quorl_typed_set=
  [[ -n $_quorl_running ]] || return 0
  _quorl_running=
  local line=$_quorl_line REPLY
  _quorl_line=
  [[ -z $_quorl_private ]] || return 0

  local -i elapsed
  (( elapsed = (EPOCHREALTIME - _quorl_began) * 1000000 ))
  (( elapsed >= 0 )) || elapsed=0
  _quorl_micros "${QUORL_COMMAND_MIN_SECONDS-}" || _quorl_micros $_quorl_default_min_seconds
  (( elapsed >= REPLY )) || return 0
  ! _quorl_ignored "$line" || return 0

  local program=${QUORL_BIN:-quorl}
  (( ${+commands[$program]} )) || [[ $program == */* && -x $program ]] || return 0
  local seconds
  printf -v seconds '%d.%06d' $(( elapsed / 1000000 )) $(( elapsed % 1000000 ))
  # &! leaves the job out of the job table: no job number, no "done" message.
  command "$program" command --status $st --seconds $seconds -- "$line" \
    </dev/null >/dev/null 2>&1 &!
}

if [[ -n ${QUORL_COMMAND_MIN_SECONDS-} ]] && ! _quorl_micros "$QUORL_COMMAND_MIN_SECONDS"; then
  print -ru2 -- "quorl: QUORL_COMMAND_MIN_SECONDS is not a number of seconds; using the default, $_quorl_default_min_seconds"
fi

add-zsh-hook zshaddhistory _quorl_addhistory
add-zsh-hook preexec _quorl_preexec
add-zsh-hook precmd _quorl_precmd
