#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The two package lists of scripts/debian-packages.txt and scripts/install-deps, which
# installs them: run with stand-ins for apt-get, dpkg-query, sudo and the locale tools,
# each records what it was asked. On a machine that lacks every package, the README's
# Install route asks for the [install] list alone, and the test command (--tests) for both
# lists, their services kept from starting and what they enable (an ssh server, sound
# servers for every user) turned off again; on one that has them all, neither asks for
# anything. On a fresh Debian 12 as apt-get simulates it, the [install] list brings no
# server and no sound server, and the README names each of its packages.
# usage: packages.sh
set -euo pipefail

source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
list=$source_root/scripts/debian-packages.txt
# shellcheck source=../../companion/tests/lib.sh
source "$source_root/companion/tests/lib.sh"

# listed SECTION: the packages of one list, in order.
listed() {
  awk -v want="$1" '/^\[[a-z]+\]$/ { section = substr($0, 2, length($0) - 2); next }
    { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
    $0 != "" && section == want { print }' "$list"
}
installList=$(listed install | paste -sd' ')
testList=$(listed tests | paste -sd' ')

# The stand-ins. dpkg-query answers as on a machine with nothing installed, or (with
# $tmp/all-installed present) with everything installed.
stand=$tmp/bin
mkdir -p "$stand"
standIn() { # standIn NAME BODY
  printf '#!/bin/sh\n%s\n' "$2" >"$stand/$1"
  chmod +x "$stand/$1"
}
standIn apt-get "echo \"apt-get \$*\" >>'$tmp/calls'
case \$1 in install) [ -x '$tmp/policy-rc.d' ] && echo 'policy in place' >>'$tmp/calls' ;; esac
exit 0"
standIn dpkg-query "[ -e '$tmp/all-installed' ] || exit 1
case \$* in *Provides*) exit 0 ;; esac
echo installed"
standIn sudo 'exec "$@"'
standIn locale 'exit 0'
standIn localedef "echo \"localedef \$*\" >>'$tmp/calls'"
standIn systemctl "echo \"systemctl \$*\" >>'$tmp/calls'"

# installDeps [--tests]: what install-deps asked, one call a line.
installDeps() {
  rm -f "$tmp/calls"
  PATH=$stand:$PATH QUORL_POLICY_RC_D=$tmp/policy-rc.d "$source_root/scripts/install-deps" "$@" \
    >/dev/null
  cat "$tmp/calls" 2>/dev/null || true
}
expected() { # expected PACKAGES...: the calls of an install of those packages
  echo "apt-get update -qq"
  echo "apt-get install -y -qq --no-install-recommends $*"
}

installRoute() {
  [[ $(installDeps) == "$(expected $installList)" && ! -e $tmp/policy-rc.d ]]
}
check "the Install route asks apt-get for the [install] list alone, and for no locale" installRoute
testRoute() {
  [[ $(installDeps --tests) == "$(expected $installList $testList)
policy in place
systemctl --system disable --quiet ssh.service ssh.socket
systemctl --global disable --quiet pulseaudio.service pulseaudio.socket
systemctl --global disable --quiet pipewire.service pipewire.socket
systemctl --global disable --quiet pipewire-pulse.service pipewire-pulse.socket
systemctl --global disable --quiet wireplumber.service
localedef -i de_DE -f UTF-8 de_DE.UTF-8" && ! -e $tmp/policy-rc.d ]]
}
check "the test command asks for both lists, keeps their servers off, and makes the locale" \
  testRoute
nothingAsked() {
  touch "$tmp/all-installed"
  [[ -z $(installDeps) ]]
}
check "with every package installed, nothing is asked for" nothingAsked

# What the [install] list brings to a fresh Debian 12: apt-get's simulation over an empty
# package status, with no recommended packages, as install-deps installs them.
servers="openssh-server pulseaudio pipewire pipewire-pulse wireplumber speech-dispatcher
  dbus-user-session dbus"
: >"$tmp/status"
noServer() {
  local brought
  brought=$(apt-get -s -o Dir::State::status="$tmp/status" install --no-install-recommends \
    $installList 2>&1 | awk '$1 == "Inst" { print $2 }') || return 1
  [[ -n $brought ]] || {
    echo "apt-get simulated nothing (no package lists: apt-get update)" >&2
    return 1
  }
  local server
  for server in $servers; do
    if grep -qx "$server" <<<"$brought"; then
      echo "the [install] list brings $server" >&2
      return 1
    fi
  done
}
check "on a fresh Debian 12 the [install] list brings no server and no sound server" noServer
known() {
  local shown unknown
  shown=$(apt-cache show --no-all-versions $installList $testList 2>/dev/null |
    sed -n 's/^Package: //p')
  unknown=$(tr ' ' '\n' <<<"$installList $testList" | grep -vxF "$shown" || true)
  [[ -z $unknown ]] || echo "not Debian packages: $unknown" >&2
  [[ -z $unknown ]]
}
check "each package of both lists is one that apt knows" known
inReadme() {
  local install package
  install=$(awk '/^## Install/ { on = 1; next } on && /^## / { exit } on' "$source_root/README.md")
  for package in $installList; do
    grep -q "\`$package\`" <<<"$install" || {
      echo "the README's Install section does not name $package" >&2
      return 1
    }
  done
}
check "the README's Install section names each package of the [install] list" inReadme

summary
