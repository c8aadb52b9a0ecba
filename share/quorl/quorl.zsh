# quorl shell integration for zsh: add `source /usr/share/quorl/quorl.zsh` to ~/.zshrc.
# QUORL_COMMAND_MIN_SECONDS, e.g. 2.5, reports only lines that ran at least that long (default 0).
# QUORL_COMMAND_IGNORE, e.g. "vim less man ssh", never reports lines with one of these first words.

[[ -o interactive ]] || return 0
(( ${+_quorl_loaded} )) && return 0
zmodload zsh/datetime 2>/dev/null || return 0
autoload -Uz add-zsh-hook
typeset -g _quorl_loaded=1

# The line being run: set by preexec, cleared by precmd. zsh calls neither hook for
# an empty or abandoned line, and only precmd at start-up.
typeset -g _quorl_running= _quorl_line=
typeset -gF _quorl_began=0

# Turns a plain decimal such as "2.5" into microseconds in REPLY; fails for anything
# else.
_quorl_micros() {
  emulate -L zsh
  local text=$1 whole fraction=
  [[ -n $text && $text != *[^0-9.]* && $text != *.*.* && $text == *[0-9]* ]] || return 1
  whole=${text%%.*}
  [[ $text != *.* ]] || fraction=${text#*.}
  fraction=${fraction}000000
  REPLY=$(( 10#${whole:-0} * 1000000 + 10#${fraction[1,6]} ))
}

_quorl_preexec() {
  emulate -L zsh
  # $1 is the line as typed; it is empty when history is off, then $3 has the text.
  _quorl_line=${1:-$3}
  (( _quorl_began = EPOCHREALTIME ))
  _quorl_running=1
}

_quorl_precmd() {
  local -i st=$?
  emulate -L zsh
  [[ -n $_quorl_running ]] || return 0
  _quorl_running=
  local line=$_quorl_line REPLY
  _quorl_line=

  local -i elapsed
  (( elapsed = (EPOCHREALTIME - _quorl_began) * 1000000 ))
  (( elapsed >= 0 )) || elapsed=0
  if _quorl_micros "${QUORL_COMMAND_MIN_SECONDS-}" && (( elapsed < REPLY )); then
    return 0
  fi

  local -a words ignore
  words=( ${=line} )
  ignore=( ${=QUORL_COMMAND_IGNORE-} )
  [[ -n ${words[1]-} ]] && (( ${ignore[(Ie)${words[1]}]} )) && return 0

  local program=${QUORL_BIN:-quorl}
  (( ${+commands[$program]} )) || [[ $program == */* && -x $program ]] || return 0
  local seconds
  printf -v seconds '%d.%06d' $(( elapsed / 1000000 )) $(( elapsed % 1000000 ))
  # &! leaves the job out of the job table: no job number, no "done" message.
  command "$program" command --status $st --seconds $seconds -- "$line" \
    </dev/null >/dev/null 2>&1 &!
}

add-zsh-hook preexec _quorl_preexec
add-zsh-hook precmd _quorl_precmd
