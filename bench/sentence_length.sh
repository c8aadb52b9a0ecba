#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The first sample against a sentence's length (about 30, 200 and 2,000 characters) and
# the CPU per sentence, in the default English voice. Builds build-bench (Release) with
# its sentence_length target; prints a Markdown table.
#   bench/sentence_length.sh [RUNS]     (default 100)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-100}
# shellcheck source=find_quorl.sh
source "$root/bench/find_quorl.sh"
build_bench sentence_length
"$root/build-bench/sentence_length" "$runs"
