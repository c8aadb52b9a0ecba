#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs Claude Code, @anthropic-ai/claude-code at exactly VERSION, from npm into FOLDER,
# unless FOLDER already holds that version. This is the one thing the tests fetch from
# npm; the folder is kept between runs.
# Usage: tests/claude/install_claude_code.sh FOLDER VERSION
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 FOLDER VERSION" >&2
  exit 2
fi
version=$2
mkdir -p "$1"
folder=$(cd "$1" && pwd)
claude=$folder/node_modules/.bin/claude

installed() {
  [[ -x $claude && "$("$claude" --version 2>/dev/null || true)" == "$version (Claude Code)" ]]
}

# One install at a time, whichever build tree asks.
exec 9>"$folder/.lock"
flock 9
installed && exit 0

if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  echo "$0: node and npm are needed; scripts/install-deps installs them" >&2
  exit 1
fi

cat >"$folder/package.json" <<EOF
{
  "private": true,
  "description": "Claude Code for quorl's tests, at the one version they run against",
  "dependencies": { "@anthropic-ai/claude-code": "$version" }
}
EOF
# npm's download cache stays inside the folder for the install and goes with it, so that
# nothing lands in the home folder.
cache=$(mktemp -d "$folder/npm-cache.XXXXXX")
trap 'rm -rf "$cache"' EXIT
(cd "$folder" && npm install --no-audit --no-fund --no-update-notifier --no-package-lock \
  --loglevel=error --cache "$cache" >/dev/null)

# The package puts its native program in place from an install script; an npm that skips
# install scripts leaves a placeholder that says so.
if ! installed; then
  (cd "$folder/node_modules/@anthropic-ai/claude-code" && node install.cjs >/dev/null)
fi
if ! installed; then
  echo "$0: $claude does not report version $version" >&2
  exit 1
fi
echo "Claude Code $version in $folder"
