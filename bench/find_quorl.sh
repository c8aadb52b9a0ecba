# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmarks: sets `quorl` to the binary given as $1, or to build-bench/quorl
# (a Release build of this tree, configured and built when needed). $0's name goes into
# the messages.
# shellcheck shell=bash
find_quorl() {
  local name root build
  name=$(basename "$0")
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [[ $# -ge 1 ]]; then
    quorl="$(realpath "$1")"
  else
    build="$root/build-bench"
    if [[ ! -f "$build/build.ninja" ]]; then
      cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORL_TESTS=OFF >/dev/null
    fi
    ninja -C "$build" quorl >/dev/null
    quorl="$build/quorl"
  fi
  [[ -x "$quorl" ]] || { echo "$name: $quorl is not executable" >&2; exit 1; }
}
