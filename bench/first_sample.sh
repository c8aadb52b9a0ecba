#!/usr/bin/env bash
# From an event's arrival at the companion to the first synthesized sample: quorlvox's
# persistent espeak-ng next to one espeak-ng process per utterance (the old companion's
# way). Builds build-bench (Release) and bench/first_sample.cpp against its quorlvox
# library; prints a Markdown table.
#   bench/first_sample.sh [RUNS]     (default 200)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-200}
build=$root/build-bench
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORL_TESTS=OFF >/dev/null
fi
ninja -C "$build" quorlvox_core quorl_shared >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -o "$tmp/first_sample" "$root/bench/first_sample.cpp" \
  -I"$root/companion/src" -I"$root/src" \
  "$build/companion/libquorlvox_core.a" "$build/libquorl_shared.a" \
  $(pkg-config --cflags --libs espeak-ng speech-dispatcher libsystemd inih libpulse) -lsimdjson -pthread
# The WAV files of the persistent runs go to memory-backed temp space when there is some.
mkdir -p "$tmp/wav"
"$tmp/first_sample" "$runs" "$tmp/wav"
