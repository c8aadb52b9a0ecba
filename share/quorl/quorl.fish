# quorl shell integration for fish: add `source /usr/share/quorl/quorl.fish` to ~/.config/fish/config.fish.
# QUORL_COMMAND_MIN_SECONDS, e.g. 2.5, reports only lines that ran at least that long (default 0).
# QUORL_COMMAND_IGNORE, e.g. "vim less man ssh", never reports lines with one of these first words.

if status is-interactive; and not set -q _quorl_loaded
    set -g _quorl_loaded 1

    # fish emits fish_postexec only for a line that was run, never for an empty or
    # abandoned one nor at start-up.
    function _quorl_postexec --on-event fish_postexec
        set -l st $status
        set -l elapsed $CMD_DURATION
        set -l line "$argv"
        string match -qr '\S' -- $line; or return 0
        string match -qr '^\d+$' -- $elapsed; or set elapsed 0

        # CMD_DURATION is in whole milliseconds.
        set -l min "$QUORL_COMMAND_MIN_SECONDS"
        if string match -qr '^(\d+\.?\d*|\.\d+)$' -- $min
            test $elapsed -lt (math "ceil($min * 1000)"); and return 0
        end

        set -l first (string match -r -- '\S+' $line)
        if contains -- $first (string match -ar -- '\S+' $QUORL_COMMAND_IGNORE)
            return 0
        end

        set -l program quorl
        test -n "$QUORL_BIN"; and set program $QUORL_BIN
        command -q $program; or return 0
        set -l seconds (string replace -r -- '(\d{3})$' '.$1' (string pad -c 0 -w 4 -- $elapsed))
        # disown leaves the job out of the job table, so fish never says it has ended.
        command $program command --status $st --seconds $seconds -- $line </dev/null &>/dev/null &
        disown $last_pid 2>/dev/null
    end
end
