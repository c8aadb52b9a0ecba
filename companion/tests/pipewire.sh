# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the sound test and bench/audible.sh, after wait_until.sh: a private PipeWire
# with WirePlumber and its pulse server, on the runtime folder of the caller's environment.
# startPipeWire3 LOG: starts the three, each once the one before it answers, with their
# standard error appended to LOG and their pids in $pipewirePids; fails when the pulse
# server does not answer. WirePlumber that starts before PipeWire listens gives up at once
# ("Failed to connect to PipeWire"), and without it no stream is linked to a sink: a busy
# machine with two cores loses that race.
# shellcheck shell=bash

pipewireAnswers() { timeout 10 pw-cli info 0 >/dev/null 2>&1; }
# WirePlumber makes the "default" metadata once its policy runs.
wireplumberReady() { timeout 10 pw-cli ls Metadata 2>/dev/null | grep -q 'metadata.name = "default"'; }
pulseServerAnswers() { pactl info >/dev/null 2>&1; }

startPipeWire3() {
  local log=$1
  pipewirePids=()
  pipewire 2>>"$log" &
  pipewirePids+=("$!")
  waitUntil 120 pipewireAnswers || return 1
  wireplumber 2>>"$log" &
  pipewirePids+=("$!")
  waitUntil 120 wireplumberReady || return 1
  pipewire-pulse 2>>"$log" &
  pipewirePids+=("$!")
  waitUntil 120 pulseServerAnswers
}
