# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmarks: build_bench TARGET... builds those targets of build-bench (a
# Release build of this tree with the benchmark programs, configured when needed);
# find_quorl sets `quorl` to the binary given as $1, or to build-bench/quorl. $0's name
# goes into the messages.
# shellcheck shell=bash
build_bench() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORL_TESTS=OFF \
    -DQUORL_BENCH=ON >/dev/null
  ninja -C "$root/build-bench" "$@" >/dev/null
}
find_quorl() {
  local name root
  name=$(basename "$0")
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [[ $# -ge 1 ]]; then
    quorl="$(realpath "$1")"
  else
    build_bench quorl
    quorl="$root/build-bench/quorl"
  fi
  [[ -x "$quorl" ]] || { echo "$name: $quorl is not executable" >&2; exit 1; }
}
