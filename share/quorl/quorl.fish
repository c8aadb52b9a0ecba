# SPDX-License-Identifier: GPL-3.0-or-later
# quorl shell integration for fish. In ~/.config/fish/config.fish, the file of a `cmake --install`
# (/usr/local/share/quorl) or else of the Debian package (/usr/share/quorl):
#   for f in /usr/local/share/quorl/quorl.fish /usr/share/quorl/quorl.fish; test -r $f; and source $f; and break; end
# A line that begins with a space is never reported.
# QUORL_COMMAND_MIN_SECONDS, e.g. 2.5, reports only lines that ran at least that long
# (default 10; 0 reports every line).
# QUORL_COMMAND_IGNORE, e.g. "vim less man ssh", replaces the list of programs whose lines
# are never reported (default: the editors, pagers and session programs listed below).

if status is-interactive; and not set -q _quorl_loaded
    set -g _quorl_loaded 1

    set -g _quorl_default_min_seconds 10
    # Full-screen and session programs: their lines are over when the user leaves them.
    set -g _quorl_default_ignore 'vi vim nvim view vimdiff nano pico emacs emacsclient micro hx kak
joe mcedit less more most man info ssh mosh telnet tmux screen zellij byobu top htop btop
atop iotop watch mc ranger nnn lf vifm tig ncdu'

    # A plain decimal such as "2.5".
    function _quorl_is_seconds
        string match -qr '^(\d+\.?\d*|\.\d+)$' -- "$argv[1]"
    end

    # Succeeds when the program that the line in $argv[1] runs is in QUORL_COMMAND_IGNORE
    # (or the default list when it is unset), by its name or its base name. The words of
    # the first line, split at blanks, are looked through: variable assignments, a leading
    # backslash, and the wrappers that run the command after their options.
    function _quorl_ignored
        set -l ignore $_quorl_default_ignore
        set -q QUORL_COMMAND_IGNORE; and set ignore "$QUORL_COMMAND_IGNORE"
        set ignore (string match -ar -- '\S+' $ignore)
        set -l first (string split -m 1 \n -- $argv[1])[1]
        set -l wrapper
        set -l shorts
        set -l longs
        set -l skip
        set -l quote
        for word in (string match -ar -- '\S+' $first)
            if test -n "$quote"
                string match -q -- "*$quote*" $word; and set quote
                continue
            end
            if test -n "$skip"
                set skip
                continue
            end
            if test -n "$wrapper"
                switch $word
                    case --
                        set wrapper
                        continue
                    case '--*=*'
                        continue
                    case '--?*'
                        contains -- (string sub -s 3 -- $word) $longs; and set skip 1
                        continue
                    case '-?*'
                        set -l rest (string sub -s 2 -- $word)
                        while test -n "$rest"
                            set -l letter (string sub -l 1 -- $rest)
                            set rest (string sub -s 2 -- $rest)
                            if contains -- $letter (string split '' -- $shorts)
                                test -n "$rest"; or set skip 1
                                break
                            end
                        end
                        continue
                end
                set wrapper
            end
            set word (string replace -r -- '^\\\\' '' $word)
            if string match -qr -- '^[A-Za-z_][A-Za-z0-9_]*=' $word
                # A quoted value may go on in the next words.
                set -l value (string replace -r -- '^[^=]*=' '' $word)
                set -l mark (string sub -l 1 -- "$value")
                if contains -- "$mark" \' \"; and not string match -q -- "*$mark*" (string sub -s 2 -- "$value")
                    set quote $mark
                end
                continue
            end
            set wrapper 1
            set shorts ''
            set longs
            switch $word
                case command builtin nohup
                case exec
                    set shorts a
                case time
                    set shorts fo
                    set longs format output
                case nice
                    set shorts n
                    set longs adjustment
                case sudo
                    set shorts CDgpRrTtUu
                    set longs chdir chroot close-from command-timeout group other-user prompt role type user
                case doas
                    set shorts Cu
                case '*'
                    contains -- $word $ignore; or contains -- (string replace -r -- '.*/' '' $word) $ignore
                    return
            end
        end
        return 1
    end

    # fish_postexec comes with the status of the last job that gave one; a line that only
    # starts background jobs (or only sets variables) gives none, and fish keeps the
    # previous line's. status_generation moves on only for a line that gave a status.
    function _quorl_preexec --on-event fish_preexec
        set -g _quorl_generation $status_generation
    end

    # fish emits fish_postexec only for a line that was run, never for an empty or
    # abandoned one nor at start-up.
    function _quorl_postexec --on-event fish_postexec
        set -l st $status
        set -l elapsed $CMD_DURATION
        set -l line "$argv"
        string match -qr '\S' -- $line; or return 0
        string match -q -- ' *' $line; and return 0
        string match -qr '^\d+$' -- $elapsed; or set elapsed 0
        if set -q _quorl_generation[1]; and test "$_quorl_generation" = "$status_generation"
            set st 0
        end

        # CMD_DURATION is in whole milliseconds. More than twelve digits before the point
        # count as 999999999999 seconds, which math can still multiply exactly.
        set -l min $_quorl_default_min_seconds
        _quorl_is_seconds "$QUORL_COMMAND_MIN_SECONDS"; and set min $QUORL_COMMAND_MIN_SECONDS
        string match -qr '^0*[1-9]\d{12}' -- $min; and set min 999999999999
        test $elapsed -lt (math "ceil($min * 1000)"); and return 0

        _quorl_ignored $line; and return 0

        set -l program quorl
        test -n "$QUORL_BIN"; and set program $QUORL_BIN
        command -q $program; or return 0
        set -l seconds (string replace -r -- '(\d{3})$' '.$1' (string pad -c 0 -w 4 -- $elapsed))
        # disown leaves the job out of the job table, so fish never says it has ended.
        command $program command --status $st --seconds $seconds -- $line </dev/null &>/dev/null &
        disown $last_pid 2>/dev/null
    end

    if test -n "$QUORL_COMMAND_MIN_SECONDS"; and not _quorl_is_seconds "$QUORL_COMMAND_MIN_SECONDS"
        echo "quorl: QUORL_COMMAND_MIN_SECONDS is not a number of seconds; using the default, $_quorl_default_min_seconds" >&2
    end
end
