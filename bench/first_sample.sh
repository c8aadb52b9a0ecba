#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# From an event's arrival at the companion to the first synthesized sample: quorlvox's
# persistent espeak-ng next to one espeak-ng process per utterance (the old companion's
# way). Builds build-bench (Release) with its first_sample target; prints a Markdown table.
#   bench/first_sample.sh [RUNS]     (default 200)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-200}
build=$root/build-bench
# shellcheck source=find_quorl.sh
source "$root/bench/find_quorl.sh"
build_bench first_sample

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The WAV files of the persistent runs go to memory-backed temp space when there is some.
mkdir -p "$tmp/wav"
"$build/first_sample" "$runs" "$tmp/wav"
