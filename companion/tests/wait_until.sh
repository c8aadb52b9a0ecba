# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by companion/tests/lib.sh and by the benchmarks that wait for a server or a
# socket: waitUntil SECONDS COMMAND... polls until the command succeeds, and fails once
# SECONDS have gone by.
# shellcheck shell=bash

waitUntil() { # waitUntil SECONDS COMMAND...: polls until the command succeeds
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
