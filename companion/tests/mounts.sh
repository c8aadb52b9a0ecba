#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quorlvox in a mount namespace of its own, on a private session bus: a file system mounted
# over a project while quorlvox runs, and unmounted again, changes at its next event
# whether the project's folders are looked at (quorlvox keeps the mount table between
# events and reads it again only once the kernel says it changed). The whole script runs
# in the namespace (root's, or a user namespace's where that is how one is made), so that
# nothing is mounted for anyone else; where neither may be made it is skipped (77).
# usage: mounts.sh PATH-TO-quorlvox
set -euo pipefail

if [[ -z ${QUORLVOX_TEST_NAMESPACE:-} ]]; then
  export QUORLVOX_TEST_NAMESPACE=1
  for how in -m -rm; do
    if unshare "$how" true 2>/dev/null; then exec unshare "$how" bash "$0" "$@"; fi
  done
  echo "skipped: no mount namespace may be made here"
  exit 77
fi

companion=$(realpath "${1:?usage: mounts.sh PATH-TO-quorlvox}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
companionSession
# Unmounted on the way out, before the folder goes (the namespace ends with the script).
cleanup() {
  stopStarted
  umount "$tmp/disk/outer/repo" 2>/dev/null || true
  umount "$tmp/disk" 2>/dev/null || true
  removeTmp
}

# A repository inside another, on a tmpfs (one of the user's own kinds of file system,
# whatever the machine's temp folder is on). Were the inner one's folders looked at with
# the mounts of before, under the mount they would be named by the outer repository.
mkdir -p "$tmp/disk"
mount -t tmpfs quorlvox-test "$tmp/disk"
repo=$tmp/disk/outer/repo
mkdir -p "$tmp/disk/outer/.git" "$repo/.git" "$repo/src" "$repo/lib" "$repo/docs"

startBus "$tmp/bus"
(
  trap - INT
  exec "$companion" --wav "$tmp/wav" >"$tmp/quorlvox.stdout" 2>"$tmp/quorlvox.stderr"
) &
started+=("$!")
check "takes the bus name" waitUntil 10 nameOwned

log=$XDG_DATA_HOME/QuorlVox/voice-log.jsonl
# Says TEXT from FOLDER and prints the project quorlvox found for it, once it is logged.
projectSaid() {
  local text=$1 folder=$2
  dbus-send --session --type=signal /ai/quenlow/quorlvox ai.quenlow.quorlvox.event \
    "string:{\"kind\":\"say\",\"text\":\"$text\",\"cwd\":\"$folder\"}"
  waitUntil 20 grep -qF "\"text\":\"$text\"" "$log" 2>/dev/null || return 0
  jq -r --arg text "$text" 'select(.text == $text) | .project' "$log"
}

check "a folder of a repository on the own disks is named by the repository" \
  test "$(projectSaid "one" "$repo/src")" = repo
# devpts is no disk of the user's: it stands for a network or FUSE file system here, and
# may be mounted in a user namespace too. Another folder than before, so that the cache
# cannot answer.
mount -t devpts quorlvox-test "$repo"
check "once a file system that is not the user's own is mounted over it, nothing is looked at" \
  test "$(projectSaid "two" "$repo/lib")" = lib
umount "$repo"
check "once it is unmounted, the repository is looked up again" \
  test "$(projectSaid "three" "$repo/docs")" = repo
summary
