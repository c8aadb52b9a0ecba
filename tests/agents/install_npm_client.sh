#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a coding agent's client, the npm PACKAGE at exactly VERSION, into FOLDER, unless
# FOLDER already holds that version (its PROGRAM in node_modules/.bin says VERSION when
# asked for --version). The agents' clients are the one thing the tests fetch from npm;
# the folder is kept between runs. A client that needs a newer Node.js than the one on
# PATH (NODE_MAJOR: the oldest major version it runs on) is not installed, and the script
# exits with status 77, which the test registration takes for skipped.
# Usage: tests/agents/install_npm_client.sh FOLDER PACKAGE VERSION PROGRAM [NODE_MAJOR]
set -euo pipefail

if [[ $# -ne 4 && $# -ne 5 ]]; then
  echo "usage: $0 FOLDER PACKAGE VERSION PROGRAM [NODE_MAJOR]" >&2
  exit 2
fi
if [[ $# -eq 5 ]]; then
  node=$(node --version 2>/dev/null || echo none)
  major=${node#v}
  major=${major%%.*}
  if ! [[ $major =~ ^[0-9]+$ ]] || ((major < $5)); then
    echo "$0: $2 $3 needs Node.js $5 or newer, and node is $node: its tests are skipped" >&2
    exit 77
  fi
fi
package=$2
version=$3
mkdir -p "$1"
folder=$(cd "$1" && pwd)
program=$folder/node_modules/.bin/$4

installed() {
  [[ -x $program ]] || return 1
  local said
  said=$("$program" --version 2>/dev/null || true)
  [[ " ${said//$'\n'/ } " == *" $version "* ]]
}

# One install at a time, whichever build tree asks.
exec 9>"$folder/.lock"
flock 9
installed && exit 0

if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  echo "$0: node and npm are needed; scripts/install-deps installs them" >&2
  exit 1
fi

cat >"$folder/package.json" <<JSON
{
  "private": true,
  "description": "$package for quorl's tests, at the one version they run against",
  "dependencies": { "$package": "$version" }
}
JSON
# npm's download cache stays inside the folder for the install and goes with it, so that
# nothing lands in the home folder.
cache=$(mktemp -d "$folder/npm-cache.XXXXXX")
trap 'rm -rf "$cache"' EXIT
(cd "$folder" && npm install --no-audit --no-fund --no-update-notifier --no-package-lock \
  --loglevel=error --cache "$cache" >/dev/null)

# A package may put its native program in place from an install script; an npm that
# skips install scripts leaves a placeholder that says so.
if ! installed; then
  (cd "$folder/node_modules/$package" && npm run-script --if-present postinstall >/dev/null)
fi
if ! installed; then
  echo "$0: $program does not report version $version" >&2
  exit 1
fi
echo "$package $version in $folder"
