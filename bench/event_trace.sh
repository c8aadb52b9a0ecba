#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One `quorl say` event through quorlvox, counted: from the bus signal's handler to the
# voice log's line, in a build made with -finstrument-functions and bench/call_trace.c
# (a separate build folder; the product never links the tracer). WAV output, flite, a
# private session bus and private XDG folders.
# Usage: bench/event_trace.sh SOURCE_DIR TRACE_BUILD_DIR
set -euo pipefail
src=$(realpath "$1")
build=$2
here=$(dirname "$(realpath "$0")")
mkdir -p "$build"
build=$(realpath "$build")
gcc -O2 -c "$here/call_trace.c" -o "$build/call_trace.o"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORL_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-finstrument-functions -finstrument-functions-exclude-file-list=/usr/include" \
  -DCMAKE_EXE_LINKER_FLAGS="$build/call_trace.o" >/dev/null
cmake --build "$build" -j 8 --target quorlvox quorl >/dev/null

tmp=$(mktemp -d)
trap 'kill "$bus" 2>/dev/null; rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
export XDG_RUNTIME_DIR=$tmp/runtime DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/bus
export SPEECHD_ADDRESS=unix_socket:$tmp/no-speech-dispatcher.sock
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/quorlvox" "$tmp/wav"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" &
bus=$!
until [[ -S $tmp/bus ]]; do sleep 0.05; done
QUORL_CALL_TRACE=$tmp/trace "$build/companion/quorlvox" --wav "$tmp/wav" --quit-after 1 &
companion=$!
until busctl --user status ai.quenlow.quorlvox >/dev/null 2>&1; do sleep 0.05; done
"$build/quorl" say "build finished"
wait "$companion"
python3 "$here/event_trace.py" "$build/companion/quorlvox" "$tmp/trace" "$src"
[[ -z ${EVENT_TRACE_KEEP:-} ]] || cp "$tmp/trace" "$EVENT_TRACE_KEEP"
