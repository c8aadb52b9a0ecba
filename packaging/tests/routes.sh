#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's set-up lines after each install route, and its way back: a DESTDIR install
# of the build with prefix /usr/local (as cmake --install puts it) and with prefix /usr (as
# the Debian packages do). Each block runs as written, its /usr/local/share and /usr/share
# moved into the route's root: the shell lines are sourced by bash, zsh and fish, the
# settings file is copied, the Claude Code plugin is added and taken out again, man -k
# finds both pages once the route's index update has run, and for /usr/local the
# uninstall step removes what the install put there and the folders it made. The root
# starts with Debian's own layout of the prefix (/usr/local/man a link to share/man).
# usage: routes.sh BUILD_DIR CLAUDE_PROGRAM
set -euo pipefail

build=$(cd "${1:?usage: routes.sh BUILD_DIR CLAUDE_PROGRAM}" && pwd)
claudeProgram=${2:?usage: routes.sh BUILD_DIR CLAUDE_PROGRAM}
source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readme=$source_root/README.md
# shellcheck source=../../companion/tests/lib.sh
source "$source_root/companion/tests/lib.sh"

mkdir -p "$tmp/bin"
ln -s "$claudeProgram" "$tmp/bin/claude"
export PATH=$tmp/bin:/usr/bin:/bin CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1

# blockAfter TEXT: the first ```sh block after the first README line that holds TEXT.
blockAfter() {
  awk -v text="$1" 'found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }
    !found && index($0, text) { found = 1 }' "$readme"
}
# inRoot TEXT: the text with the two install folders moved into $root.
inRoot() {
  sed -e "s#/usr/local/share#@local@#g" -e "s#/usr/share#$root/usr/share#g" \
    -e "s#@local@#$root/usr/local/share#g" <<<"$1"
}

shellsBlock=$(blockAfter 'Each line below sources the file')
settingsBlock=$(blockAfter 'The commented example, with every key at its default')
claudeBlock=$(blockAfter "The plugin's folder")
uninstallBlock=$(blockAfter 'First take quorl out of the agents')

# shellState SHELL: "STATUS LOADED" as the shell's first command sees it, after the
# README's line for it in its start-up file: the line's status, and whether quorl's file
# was sourced ("yes" or "no").
shellState() {
  local line probe='s=$?; [ -n "${_quorl_loaded-}" ] && l=yes || l=no; echo "$s $l"'
  line=$(inRoot "$(grep "# ~/.*$1" <<<"$shellsBlock")")
  case $1 in
    bash)
      printf '%s\n' "$line" >"$HOME/.bashrc"
      bash --noprofile -i -c "$probe" 2>/dev/null
      ;;
    zsh)
      printf '%s\n' "$line" >"$HOME/.zshrc"
      ZDOTDIR=$HOME zsh -i -c "$probe" 2>/dev/null
      ;;
    fish)
      mkdir -p "$XDG_CONFIG_HOME/fish"
      printf '%s\n' "$line" >"$XDG_CONFIG_HOME/fish/config.fish"
      fish -i -c 'set s $status; set -q _quorl_loaded; and set l yes; or set l no; echo $s $l' \
        2>/dev/null
      ;;
  esac
}
shellsLoad() {
  local shell
  for shell in bash zsh fish; do [[ $(shellState $shell) == "0 yes" ]] || return 1; done
}
shellsQuiet() {
  local shell
  for shell in bash zsh fish; do [[ $(shellState $shell) == "0 no" ]] || return 1; done
}

# The settings block without its reload line, which would signal every quorlvox of this user.
settingsCopied() {
  bash -euc "$(inRoot "$(grep -v 'reload\|pkill' <<<"$settingsBlock")")" &&
    cmp -s "$XDG_CONFIG_HOME/quorlvox/quorlvox.conf" "$root$prefix/share/quorlvox/quorlvox.conf"
}
pluginInstalled() {
  bash -euc "$(inRoot "$claudeBlock")" >/dev/null &&
    claude plugin list | grep -qF "Read from: $root$prefix/share/quorl/claude-code" &&
    claude plugin marketplace list | grep -qF "Folder ($root$prefix/share/quorl/claude-code)"
}
pluginRemoved() {
  bash -euc "$(grep '^claude plugin' <<<"$uninstallBlock")" >/dev/null &&
    ! claude plugin list | grep -q 'quorl@quorl' &&
    ! claude plugin marketplace list | grep -q 'quorl'
}

# debianLayout PREFIX: the folders that a fresh Debian has under $root PREFIX.
debianLayout() {
  local folder
  if [[ $1 == /usr/local ]]; then
    for folder in bin etc games include lib sbin share share/man src; do
      mkdir -p "$root/usr/local/$folder"
    done
    ln -s share/man "$root/usr/local/man"
  else
    for folder in bin lib sbin share share/man share/doc share/applications lib/systemd/user; do
      mkdir -p "$root/usr/$folder"
    done
  fi
}
# The folders and links under $root, one a line.
layout() { (cd "$root" && find . ! -type f | sort); }

# installRoute PREFIX: a DESTDIR install into $root, its install manifest kept in $manifest.
# Other tests install this build at the same time and rewrite the build folder's manifest:
# the copy counts only when it lists this install's files.
installRoute() {
  local try
  for try in 1 2 3; do
    rm -rf "$root"
    debianLayout "$1"
    before=$(layout)
    DESTDIR=$root cmake --install "$build" --prefix "$1" >/dev/null
    cp "$build/install_manifest.txt" "$manifest"
    if [[ $(grep -vc "^$1/" "$manifest") == 0 &&
      $(grep -c "" "$manifest") == $(find "$root" -type f | wc -l) ]]; then
      return 0
    fi
  done
  return 1
}
nothingLeft() { [[ -z $(find "$root" -type f -print) && $(layout) == "$before" ]]; }

# man-db as the system has it, with every man folder that its configuration names moved
# into $root and its index caches into $base/man-cache: manpath and mandb stand-ins first on PATH read that configuration, as the route's
# index update runs them. man -k then searches the man path that a user's PATH gives, the
# folders in $root only.
rootedMan() {
  mkdir -p "$base/man-tools"
  awk -v root="$root" -v cache="$base/man-cache" '
    $1 == "MANDATORY_MANPATH" { print $1, root $2 }
    $1 == "MANPATH_MAP" { print $1, root $2, root $3 }
    $1 == "MANDB_MAP" { print $1, root $2, cache $3 }' /etc/manpath.config >"$base/man.conf"
  awk '$1 == "MANDB_MAP" { print $3 }' "$base/man.conf" | xargs mkdir -p
  local tool
  for tool in manpath mandb; do
    printf '#!/bin/sh\nexec /usr/bin/%s -C "%s" "$@"\n' "$tool" "$base/man.conf" >"$base/man-tools/$tool"
    chmod +x "$base/man-tools/$tool"
  done
}
# manKFinds: after the route's index update (cmake --install's step, or for the packages
# man-db's trigger, mandb over the man path), man -k quorl finds both pages.
manKFinds() {
  rootedMan
  if [[ $prefix == /usr/local ]]; then
    printf 'include("%s")\nquorl_update_man_index("%s")\n' \
      "$source_root/packaging/man_index.cmake" "$root/usr/local/share/man" >"$base/index.cmake"
    PATH=$base/man-tools:$PATH cmake -P "$base/index.cmake" >/dev/null
  else
    "$base/man-tools/mandb" -q "$root/usr/share/man"
  fi
  local manPath found
  manPath=$(PATH=$root$prefix/bin:/usr/bin:/bin "$base/man-tools/manpath" 2>/dev/null |
    tr ':' '\n' | grep "^$root/" | paste -sd:)
  found=$(PATH=$root$prefix/bin:/usr/bin:/bin man -C "$base/man.conf" -M "$manPath" -k quorl)
  grep -q '^quorl (1) ' <<<"$found" && grep -q '^quorlvox (1) ' <<<"$found"
}

for prefix in /usr/local /usr; do
  base=$tmp/route${prefix//\//-}
  root=$base/root manifest=$base/install_manifest.txt
  mkdir "$base"
  tmp=$base privateSession
  export XDG_CONFIG_HOME=$HOME/.config # where the README's ~/.config lines write
  route="prefix $prefix:"
  check "$route a DESTDIR install" installRoute "$prefix"
  check "$route the README's shell lines source quorl's file, status 0" shellsLoad
  check "$route the README's settings lines copy the example file" settingsCopied
  check "$route man -k quorl finds quorl(1) and quorlvox(1) after the route's index update" manKFinds
  check "$route the README's Claude Code lines install the plugin from its folder" pluginInstalled
  check "$route the README's uninstall lines take the plugin out again" pluginRemoved
  if [[ $prefix == /usr/local ]]; then
    uninstalled() {
      DESTDIR=$root cmake "-DQUORL_INSTALL_MANIFEST=$manifest" \
        -P "$source_root/packaging/uninstall.cmake" >/dev/null && nothingLeft
    }
    check "$route the uninstall step leaves no file, and no folder but the layout it found" uninstalled
  else
    rm -rf "$root"
  fi
  check "$route once it is gone, the shell lines do nothing, status 0" shellsQuiet
done
hasUninstallTarget() { cmake --build "$build" --target help | grep -qw uninstall; }
check "the build has an uninstall target" hasUninstallTarget

summary
