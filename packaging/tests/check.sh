#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the man pages, the install rules and the two Debian packages (quorl and quorlvox)
# of a built tree.
# Usage: packaging/tests/check.sh BUILD_DIR
# BUILD_DIR must be configured with packaging/install.cmake included and built. Nothing is
# installed system-wide: the install goes to a temporary prefix and the package is only
# inspected.
set -euo pipefail

if [[ $# -ne 1 || ! -f "$1/CMakeCache.txt" ]]; then
  echo "usage: $0 BUILD_DIR (a configured and built CMake tree)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
man_page="$source_root/man/quorl.1"
companion_man_page="$source_root/companion/quorlvox.1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

passed=0
failed=0
pass() {
  echo "PASS $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL $1: $2"
  failed=$((failed + 1))
}

# --- man page sources ---------------------------------------------------------------
for page in "$man_page" "$companion_man_page"; do
  name=$(basename "$page")
  if out=$(groff -man -ww -z "$page" 2>&1) && [[ -z "$out" ]]; then
    pass "$name: groff -man -ww -z prints nothing"
  else
    fail "$name: groff -man -ww -z prints nothing" "${out:-groff failed}"
  fi
  # The terminal rendering breaks lines differently from groff's default device.
  if out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) && [[ -z "$out" ]]; then
    pass "$name: man -l renders at 80 columns without warnings"
  else
    fail "$name: man -l renders at 80 columns without warnings" "${out:-man failed}"
  fi
done

# --- the licence ---------------------------------------------------------------------
if cmp -s "$source_root/LICENSE" /usr/share/common-licenses/GPL-3; then
  pass "LICENSE: the GNU GPL version 3"
else
  fail "LICENSE: the GNU GPL version 3" "not /usr/share/common-licenses/GPL-3"
fi

# --- install to a temporary prefix ---------------------------------------------------
if out=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
  pass "cmake --install to a temporary prefix"
else
  fail "cmake --install to a temporary prefix" "$out"
fi

if [[ -x "$prefix/bin/quorl" ]]; then
  # With no arguments quorl prints its usage on stderr and exits 0 before it touches the
  # session bus, so this runs the installed binary safely.
  status=0
  stdout=$("$prefix/bin/quorl" 2>"$work/usage") || status=$?
  if [[ $status -eq 0 && -z "$stdout" ]] && grep -q '^usage: quorl say' "$work/usage"; then
    pass "bin/quorl installed and runs"
  else
    fail "bin/quorl installed and runs" "status $status, stdout '${stdout}'"
  fi
else
  fail "bin/quorl installed and runs" "no executable $prefix/bin/quorl"
fi

installed_man=""
for candidate in "$prefix/share/man/man1/quorl.1.gz" "$prefix/share/man/man1/quorl.1"; do
  [[ -f "$candidate" ]] && installed_man=$candidate && break
done
if [[ -z "$installed_man" ]]; then
  fail "share/man/man1/quorl.1 installed" "neither quorl.1.gz nor quorl.1"
elif ! out=$(MANWIDTH=80 man -l "$installed_man" 2>&1) || ! grep -q 'quorl hook' <<<"$out"; then
  fail "share/man/man1/quorl.1 installed" "$installed_man does not render as the quorl page"
else
  pass "share/man/man1/$(basename "$installed_man") installed and renders"
fi

for shell in bash zsh fish; do
  file="share/quorl/quorl.$shell"
  if [[ -s "$prefix/$file" ]]; then
    pass "$file installed"
  else
    fail "$file installed" "missing or empty"
  fi
done

# The companion is installed by default, beside quorl.
if [[ -x "$prefix/bin/quorlvox" ]] && "$prefix/bin/quorlvox" --version | grep -q '^quorlvox '; then
  pass "bin/quorlvox installed and runs"
else
  fail "bin/quorlvox installed and runs" "no working $prefix/bin/quorlvox"
fi
entry="$prefix/share/applications/ai.quenlow.quorlvox.desktop"
if [[ -f "$entry" ]] && grep -qx 'Exec=quorlvox' "$entry"; then
  pass "share/applications/ai.quenlow.quorlvox.desktop installed, Exec=quorlvox"
else
  fail "share/applications/ai.quenlow.quorlvox.desktop installed" "missing, or no Exec=quorlvox"
fi
unit="$prefix/lib/systemd/user/quorlvox.service"
if [[ -f "$unit" ]] && grep -qx 'Type=dbus' "$unit" && grep -qx 'BusName=ai.quenlow.quorlvox' "$unit" &&
  grep -qxF "ExecStart=$prefix/bin/quorlvox" "$unit"; then
  pass "lib/systemd/user/quorlvox.service: Type=dbus, its bus name, the installed program"
else
  fail "lib/systemd/user/quorlvox.service" "$(cat "$unit" 2>/dev/null || echo missing)"
fi
unit="$prefix/lib/systemd/user/quorlvox-relay.service"
if [[ -f "$unit" ]] && grep -qx 'Type=exec' "$unit" && ! grep -q '^BusName=' "$unit" &&
  grep -qxF "ExecStart=$prefix/bin/quorlvox --relay %t/quorlvox-events.sock" "$unit"; then
  pass "lib/systemd/user/quorlvox-relay.service: Type=exec, no bus name, the installed program's relay"
else
  fail "lib/systemd/user/quorlvox-relay.service" "$(cat "$unit" 2>/dev/null || echo missing)"
fi
# systemd loads one unit per bus name: each unit must load on its own and beside the other.
# The user manager's folders are the test's own and systemd's, so that no other unit of
# this machine joins in.
verifyUnits() { # verifyUnits UNIT-FOLDER UNIT...
  local folder=$1
  shift
  (cd "$folder" && env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work/runtime" SYSTEMD_UNIT_PATH="$folder:/usr/lib/systemd/user" MANPATH="$prefix/share/man" \
    systemd-analyze --user verify "$@" 2>&1)
}
mkdir -p "$work/home" "$work/alone"
mkdir -m 700 "$work/runtime"
for name in quorlvox.service quorlvox-relay.service; do
  rm -f "$work/alone"/*
  cp "$prefix/lib/systemd/user/$name" "$work/alone/"
  if out=$(verifyUnits "$work/alone" "$name") && [[ -z $out ]]; then
    pass "systemd-analyze --user verify $name, alone"
  else
    fail "systemd-analyze --user verify $name, alone" "$out"
  fi
  if out=$(verifyUnits "$prefix/lib/systemd/user" "$name") && [[ -z $out ]]; then
    pass "systemd-analyze --user verify $name, with the other unit installed"
  else
    fail "systemd-analyze --user verify $name, with the other unit installed" "$out"
  fi
done
if MANWIDTH=80 man -l "$prefix/share/man/man1/quorlvox.1.gz" 2>/dev/null | grep -q 'quorlvox --check'; then
  pass "share/man/man1/quorlvox.1.gz installed and renders"
else
  fail "share/man/man1/quorlvox.1.gz installed and renders" "missing or not the quorlvox page"
fi
if cmp -s "$prefix/share/quorlvox/quorlvox.conf" "$source_root/companion/quorlvox.conf"; then
  pass "share/quorlvox/quorlvox.conf: the example settings file"
else
  fail "share/quorlvox/quorlvox.conf" "missing, or not companion/quorlvox.conf"
fi

# --- the man page index after an install ----------------------------------------------
# mandb runs for a man folder of the system's man path and only there, never into a
# DESTDIR: stand-ins for manpath and mandb record what the install would run.
mkdir -p "$work/man-tools"
printf '#!/bin/sh\necho /usr/share/man:/usr/local/share/man\n' >"$work/man-tools/manpath"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/mandb-calls" >"$work/man-tools/mandb"
chmod +x "$work/man-tools/manpath" "$work/man-tools/mandb"
indexRun() { # indexRun FOLDER [DESTDIR]: what mandb was asked to do
  rm -f "$work/mandb-calls"
  printf 'include("%s")\nquorl_update_man_index("%s")\n' \
    "$source_root/packaging/man_index.cmake" "$1" >"$work/index.cmake"
  env PATH="$work/man-tools:$PATH" DESTDIR="${2:-}" cmake -P "$work/index.cmake" >/dev/null
  cat "$work/mandb-calls" 2>/dev/null || true
}
if [[ $(indexRun /usr/local/share/man) == "-q /usr/local/share/man" &&
  -z $(indexRun "$prefix/share/man") && -z $(indexRun /usr/local/share/man "$work/root") ]]; then
  pass "the install updates the man page index of the system's man path only, never in a DESTDIR"
else
  fail "the install updates the man page index of the system's man path only" \
    "$(indexRun /usr/local/share/man) / $(indexRun "$prefix/share/man")"
fi

# --- Debian packages -----------------------------------------------------------------
# Packages go to a folder of ours, so that an older package in the build folder cannot
# be mistaken for these.
if out=$(cd "$build" && cpack -G DEB -B "$work/package" 2>&1); then
  pass "cpack -G DEB"
else
  fail "cpack -G DEB" "$out"
fi

shopt -s nullglob
debs=("$work/package"/*.deb)
shopt -u nullglob
if [[ ${#debs[@]} -eq 2 ]]; then
  pass "one cpack run makes two packages"
else
  fail "one cpack run makes two packages" "found ${#debs[@]}: ${debs[*]##*/}"
fi

# checkPackage NAME PATH...: the package NAME_VERSION_ARCH.deb exists and holds the paths.
checkPackage() {
  local name=$1 deb
  shift
  deb=$(ls "$work/package/${name}_"*.deb 2>/dev/null | head -n 1)
  if [[ -z $deb ]]; then
    fail "package $name made" "no ${name}_*.deb"
    return
  fi
  local version arch expected contents path
  version=$(dpkg-deb -f "$deb" Version)
  arch=$(dpkg-deb -f "$deb" Architecture)
  expected="${name}_${version}_${arch}.deb"
  if [[ "$(basename "$deb")" == "$expected" && "$arch" == "$(dpkg --print-architecture)" &&
    "$(dpkg-deb -f "$deb" Package)" == "$name" ]]; then
    pass "$expected, package name $name"
  else
    fail "file name ${name}_VERSION_ARCH.deb" "$(basename "$deb") (Architecture $arch)"
  fi
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  for path in "$@"; do
    if grep -qxF ".$path" <<<"$contents"; then
      pass "$name holds $path"
    else
      fail "$name holds $path" "not in dpkg-deb -c"
    fi
  done
  eval "${name}_deb=\$deb"
}

checkPackage quorl /usr/bin/quorl /usr/share/man/man1/quorl.1.gz /usr/share/quorl/quorl.bash \
  /usr/share/quorl/quorl.zsh /usr/share/quorl/quorl.fish /usr/share/doc/quorl/copyright \
  /usr/share/quorl/claude-code/.claude-plugin/plugin.json \
  /usr/share/quorl/claude-code/.claude-plugin/marketplace.json \
  /usr/share/quorl/claude-code/hooks/hooks.json
checkPackage quorlvox /usr/bin/quorlvox /usr/share/applications/ai.quenlow.quorlvox.desktop \
  /usr/share/man/man1/quorlvox.1.gz /usr/lib/systemd/user/quorlvox.service \
  /usr/lib/systemd/user/quorlvox-relay.service /usr/share/doc/quorlvox/copyright \
  /usr/share/quorlvox/quorlvox.conf

# hasField DEB FIELD WORD...: the control field names each word.
hasField() {
  local deb=$1 field=$2 value word
  shift 2
  value=$(dpkg-deb -f "$deb" "$field")
  for word in "$@"; do
    if [[ " $value," == *" $word"[\ ,]* ]]; then
      pass "$(dpkg-deb -f "$deb" Package) $field names $word"
    else
      fail "$(dpkg-deb -f "$deb" Package) $field names $word" "${value:-no $field}"
    fi
  done
}
if [[ -n ${quorl_deb:-} && -n ${quorlvox_deb:-} ]]; then
  hasField "$quorl_deb" Depends libsystemd0 libsimdjson14 libstdc++6 libc6
  hasField "$quorl_deb" Recommends quorlvox
  # What quorlvox needs to speak: flite's library (its English voices come with it),
  # espeak-ng's (with its voices of other languages) and speech-dispatcher's client library.
  hasField "$quorlvox_deb" Depends libflite1 libespeak-ng1 libspeechd2 libsystemd0 libsimdjson14
  if dpkg-deb -f "$quorl_deb" Depends | grep -q espeak; then
    fail "quorl does not depend on a speech engine" "$(dpkg-deb -f "$quorl_deb" Depends)"
  else
    pass "quorl does not depend on a speech engine"
  fi
  unitExec=$(dpkg-deb --fsys-tarfile "$quorlvox_deb" | tar -xO ./usr/lib/systemd/user/quorlvox.service |
    sed -n 's/^ExecStart=//p')
  if [[ $unitExec == /usr/bin/quorlvox ]]; then
    pass "the packaged user unit starts /usr/bin/quorlvox"
  else
    fail "the packaged user unit starts /usr/bin/quorlvox" "ExecStart=$unitExec"
  fi

  # The licence: GPL-3.0-or-later for both, in the machine-readable form lintian reads.
  for deb in "$quorl_deb" "$quorlvox_deb"; do
    name=$(dpkg-deb -f "$deb" Package)
    copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/copyright")
    if grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
      <<<"$copyright" && grep -qx 'License: GPL-3+' <<<"$copyright" &&
      grep -qF '/usr/share/common-licenses/GPL-3' <<<"$copyright"; then
      pass "$name's copyright: machine-readable, GPL-3+"
    else
      fail "$name's copyright: machine-readable, GPL-3+" "$copyright"
    fi
  done
  # Installed, removed and purged by dpkg in a root of our own (no root rights needed
  # there; the maintainer scripts run outside it, with DPKG_ROOT naming it). The install
  # enables quorlvox's user unit for every user, and not the relay's; an install over it
  # keeps an administrator's `systemctl --global disable`; the purge leaves nothing in /usr
  # or /etc, no settings file (conffile) and nothing a maintainer script made.
  droot=$work/dpkg-root
  mkdir -p "$droot/var/lib/dpkg/info" "$droot/var/lib/dpkg/updates" "$droot/var/log"
  touch "$droot/var/lib/dpkg/status"
  dpkgHere() {
    dpkg --root="$droot" --force-not-root --force-depends --force-script-chrootless \
      --log="$droot/var/log/dpkg.log" "$@" >"$work/dpkg.out" 2>&1
  }
  enabledForUsers() { systemctl --root="$droot" --global is-enabled "$1" 2>/dev/null || true; }
  if dpkgHere -i "$quorl_deb" "$quorlvox_deb" && [[ -x $droot/usr/bin/quorlvox ]] &&
    [[ $(enabledForUsers quorlvox.service) == enabled &&
      $(enabledForUsers quorlvox-relay.service) == disabled ]] &&
    [[ $(readlink "$droot/etc/systemd/user/default.target.wants/quorlvox.service") == \
      /usr/lib/systemd/user/quorlvox.service ]]; then
    pass "dpkg -i: quorlvox.service enabled for every user (default.target), the relay's unit not"
  else
    fail "dpkg -i: quorlvox.service enabled for every user" \
      "quorlvox.service $(enabledForUsers quorlvox.service), relay $(enabledForUsers \
        quorlvox-relay.service); $(cat "$work/dpkg.out")"
  fi
  # The installed unit loads clean beside its enablement, the program and man page it
  # names looked for in the root.
  mkdir -p "$work/login/default.target.wants"
  sed "s#=/usr/bin/quorlvox#=$droot/usr/bin/quorlvox#" "$droot/usr/lib/systemd/user/quorlvox.service" \
    >"$work/login/quorlvox.service"
  ln -s ../quorlvox.service "$work/login/default.target.wants/quorlvox.service"
  if out=$(cd "$work/login" && env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work/runtime" SYSTEMD_UNIT_PATH="$work/login:/usr/lib/systemd/user" \
    MANPATH="$droot/usr/share/man" systemd-analyze --user verify quorlvox.service 2>&1) &&
    [[ -z $out ]]; then
    pass "systemd-analyze --user verify: the packaged unit, enabled"
  else
    fail "systemd-analyze --user verify: the packaged unit, enabled" "$out"
  fi
  systemctl --root="$droot" --global disable quorlvox.service >/dev/null 2>&1
  if dpkgHere -i "$quorlvox_deb" && [[ $(enabledForUsers quorlvox.service) == disabled ]]; then
    pass "dpkg -i over it keeps quorlvox.service disabled by the administrator"
  else
    fail "dpkg -i over it keeps quorlvox.service disabled by the administrator" \
      "$(enabledForUsers quorlvox.service); $(cat "$work/dpkg.out")"
  fi
  if dpkgHere -P quorl quorlvox &&
    left=$(find "$droot" -path "$droot/var/lib/dpkg" -prune -o -path "$droot/var/log" -prune \
      -o ! -type d -print) && [[ -z $left ]]; then
    pass "dpkg -P of both packages leaves nothing in /usr, /etc or /var"
  else
    fail "dpkg -P of both packages leaves nothing in /usr, /etc or /var" \
      "${left:-$(cat "$work/dpkg.out")}"
  fi
  version=$(dpkg-deb -f "$quorl_deb" Version)
  # The man pages' headers name the version; a release that forgets it shows here.
  for page in "$man_page" "$companion_man_page"; do
    upper=$(basename "$page" .1 | tr a-z A-Z)
    if grep -q "^\.TH $upper 1 [^ ]* \"quorl $version\"" "$page"; then
      pass "$(basename "$page") header names version $version"
    else
      fail "$(basename "$page") header names version $version" "$(grep '^\.TH' "$page")"
    fi
  done

  if command -v lintian >/dev/null; then
    # Root may run lintian here; it says so on stderr, which is no finding.
    # Its caches go into a TMPDIR of ours, which goes with the rest.
    if out=$(TMPDIR=$work lintian --fail-on error "$quorl_deb" "$quorlvox_deb" 2>/dev/null); then
      pass "lintian reports no errors${out:+ (${out//$'\n'/; })}"
    else
      fail "lintian reports no errors" "$out"
    fi
  else
    fail "lintian reports no errors" "lintian is not installed (scripts/install-deps)"
  fi
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
