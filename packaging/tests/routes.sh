#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's set-up lines after each install route, and its way back: a DESTDIR install
# of the build with prefix /usr/local (as cmake --install puts it) and with prefix /usr (as
# the Debian packages do). Each block runs as written, its /usr/local/share and /usr/share
# moved into the route's root: the shell lines are sourced by bash, zsh and fish, the
# settings file is copied, the Claude Code plugin is added and taken out again, and for
# /usr/local the uninstall step removes what the install put there.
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
uninstallBlock=$(blockAfter 'First take the plugin out of Claude Code')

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

# installRoute PREFIX: a DESTDIR install into $root, its install manifest kept in $manifest.
# Other tests install this build at the same time and rewrite the build folder's manifest:
# the copy counts only when it lists this install's files.
installRoute() {
  local try
  for try in 1 2 3; do
    rm -rf "$root"
    DESTDIR=$root cmake --install "$build" --prefix "$1" >/dev/null
    cp "$build/install_manifest.txt" "$manifest"
    if [[ $(grep -vc "^$1/" "$manifest") == 0 &&
      $(grep -c "" "$manifest") == $(find "$root" -type f | wc -l) ]]; then
      return 0
    fi
  done
  return 1
}
nothingLeft() { [[ -z $(find "$root" \( -type f -o -name 'quorl*' \) -print) ]]; }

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
  check "$route the README's Claude Code lines install the plugin from its folder" pluginInstalled
  check "$route the README's uninstall lines take the plugin out again" pluginRemoved
  if [[ $prefix == /usr/local ]]; then
    uninstalled() {
      DESTDIR=$root cmake "-DQUORL_INSTALL_MANIFEST=$manifest" \
        -P "$source_root/packaging/uninstall.cmake" >/dev/null && nothingLeft
    }
    check "$route the uninstall step leaves no file and no folder of quorl's" uninstalled
  else
    rm -rf "$root"
  fi
  check "$route once it is gone, the shell lines do nothing, status 0" shellsQuiet
done
hasUninstallTarget() { cmake --build "$build" --target help | grep -qw uninstall; }
check "the build has an uninstall target" hasUninstallTarget

summary
