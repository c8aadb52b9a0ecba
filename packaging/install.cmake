# SPDX-License-Identifier: GPL-3.0-or-later
# Install rules and the Debian packages. Included at the end of the root CMakeLists.txt,
# after the quorl and quorlvox targets exist. Two components: "quorl" (the tool, its man
# page, the shell files) and "quorlvox" (the companion, its desktop entry, man page and
# systemd user units); one cpack -G DEB run makes a package of each. The uninstall target
# takes back what cmake --install put in place.
set(QUORL_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")

install(TARGETS quorl RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT quorl)

# Man pages and the changelog go out compressed, as Debian's are. gzip -n leaves the name
# and time stamp out, so the same file always gives the same bytes.
find_program(QUORL_GZIP gzip REQUIRED)
function(quorl_gzip source name out)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/gz/${name}.gz")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${CMAKE_CURRENT_BINARY_DIR}/gz/${name}"
    COMMAND "${QUORL_GZIP}" -9 -n -f "${CMAKE_CURRENT_BINARY_DIR}/gz/${name}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

quorl_gzip("${QUORL_SOURCE_ROOT}/man/quorl.1" quorl.1 QUORL_MAN_OUTPUT)
quorl_gzip("${QUORL_SOURCE_ROOT}/packaging/changelog" changelog QUORL_CHANGELOG_OUTPUT)
set(QUORL_COMPRESSED "${QUORL_MAN_OUTPUT}" "${QUORL_CHANGELOG_OUTPUT}")
install(FILES "${QUORL_MAN_OUTPUT}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT quorl)

# Shell integration, sourced from the user's shell start-up files. OPTIONAL so that a
# tree without one of them still installs; packaging/tests/check.sh reports a missing one.
install(
  FILES
    "${QUORL_SOURCE_ROOT}/share/quorl/quorl.bash"
    "${QUORL_SOURCE_ROOT}/share/quorl/quorl.zsh"
    "${QUORL_SOURCE_ROOT}/share/quorl/quorl.fish"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/quorl"
  COMPONENT quorl
  OPTIONAL)

# The Claude Code plugin, which is its own marketplace too:
# claude plugin marketplace add <datadir>/quorl/claude-code; claude plugin install quorl@quorl
install(DIRECTORY "${QUORL_SOURCE_ROOT}/share/quorl/claude-code"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/quorl" COMPONENT quorl)
# Codex CLI's hooks file, copied to ~/.codex/hooks.json, and the Gemini CLI extension:
# gemini extensions install <datadir>/quorl/gemini
install(DIRECTORY "${QUORL_SOURCE_ROOT}/share/quorl/codex" "${QUORL_SOURCE_ROOT}/share/quorl/gemini"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/quorl" COMPONENT quorl)

set(QUORL_PACKAGES quorl)
if(QUORL_INSTALL_COMPANION)
  list(APPEND QUORL_PACKAGES quorlvox)
  set(QUORLVOX_SOURCE "${QUORL_SOURCE_ROOT}/companion")
  install(TARGETS quorlvox RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT quorlvox)
  install(FILES "${QUORLVOX_SOURCE}/ai.quenlow.quorlvox.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT quorlvox)
  # The commented example of the settings file, every key at its default, to copy to
  # ~/.config/quorlvox/. Not under share/doc, which minimal systems leave out.
  install(FILES "${QUORLVOX_SOURCE}/quorlvox.conf" DESTINATION "${CMAKE_INSTALL_DATADIR}/quorlvox"
          COMPONENT quorlvox)
  quorl_gzip("${QUORLVOX_SOURCE}/quorlvox.1" quorlvox.1 QUORLVOX_MAN_OUTPUT)
  list(APPEND QUORL_COMPRESSED "${QUORLVOX_MAN_OUTPUT}")
  install(FILES "${QUORLVOX_MAN_OUTPUT}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          COMPONENT quorlvox)
  # The user units name the program where this install puts it: written at install time,
  # when the prefix (/usr/local, or /usr for the package) is known, into a folder of that
  # destination's own, so that installs of one build tree into several places at once
  # (the tests do so) do not write one file together.
  install(CODE "
    set(QUORLVOX_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorlvox\")
    string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(units \"${CMAKE_CURRENT_BINARY_DIR}/units/\${destination}\")
    configure_file(\"${QUORLVOX_SOURCE}/quorlvox.service.in\" \"\${units}/quorlvox.service\" @ONLY)
    configure_file(\"${QUORLVOX_SOURCE}/quorlvox-relay.service.in\"
                   \"\${units}/quorlvox-relay.service\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\" TYPE FILE
         FILES \"\${units}/quorlvox.service\" \"\${units}/quorlvox-relay.service\")"
    COMPONENT quorlvox)
endif()
add_custom_target(quorl_compressed ALL DEPENDS ${QUORL_COMPRESSED})

# apropos and man -k find the new pages at once, where the system's man path holds them.
install(CODE "
  include(\"${QUORL_SOURCE_ROOT}/packaging/man_index.cmake\")
  quorl_update_man_index(\"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}\")"
  COMPONENT quorl)

# sudo cmake --build build --target uninstall: takes back what cmake --install put in place,
# as its manifest lists it.
add_custom_target(uninstall
  COMMAND "${CMAKE_COMMAND}" "-DQUORL_INSTALL_MANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt"
          "-DQUORL_MAN_FOLDER=${CMAKE_INSTALL_FULL_MANDIR}"
          -P "${QUORL_SOURCE_ROOT}/packaging/uninstall.cmake"
  COMMENT "Removing what cmake --install installed"
  VERBATIM)

foreach(package IN LISTS QUORL_PACKAGES)
  install(FILES "${QUORL_SOURCE_ROOT}/packaging/copyright" "${QUORL_CHANGELOG_OUTPUT}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}" COMPONENT ${package})
endforeach()

# cpack -G DEB, run in the build folder, makes quorl_VERSION_ARCH.deb and
# quorlvox_VERSION_ARCH.deb.
set(QUORL_PACKAGE_MAINTAINER "quorl developers <quorl@quenlow.ai>"
    CACHE STRING "Maintainer field of the Debian packages")
set(QUORL_PACKAGE_HOMEPAGE "" CACHE STRING "Homepage field of the Debian packages (optional)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorl)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QUORL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUORL_PACKAGES})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUORL_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORL_PACKAGE_HOMEPAGE}")
endif()
# Depends comes from dpkg-shlibdeps (dpkg-dev), each library at the version the binary
# needs: libc6, libstdc++6, libgcc-s1, libsystemd0, libsimdjson14, and for quorlvox
# libflite1 (flite and its English voices), libespeak-ng1 (which brings espeak-ng-data,
# the voices of other languages), libpulse0 and libspeechd2.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_QUORL_PACKAGE_NAME quorl)
set(CPACK_DEBIAN_QUORL_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_QUORL_DESCRIPTION
    "make a text-to-speech companion speak from the shell and from Claude Code\n"
    "quorl posts each event (a text to say, a finished shell command, a Claude\n"
    "Code hook) as a D-Bus signal on the user's session bus, for a companion\n"
    "that speaks it, and starts the companion from its desktop entry when it\n"
    "does not run. It also prints the companion's voice log as JSON.")
string(JOIN "" CPACK_COMPONENT_QUORL_DESCRIPTION ${CPACK_COMPONENT_QUORL_DESCRIPTION})
if(QUORL_INSTALL_COMPANION)
  set(CPACK_DEBIAN_QUORL_PACKAGE_RECOMMENDS quorlvox)
endif()

set(CPACK_DEBIAN_QUORLVOX_PACKAGE_NAME quorlvox)
set(CPACK_DEBIAN_QUORLVOX_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_QUORLVOX_PACKAGE_SUGGESTS speech-dispatcher)
# Its user unit is enabled for every user (postinst), and that goes with the purge (postrm).
set(CPACK_DEBIAN_QUORLVOX_PACKAGE_CONTROL_EXTRA "${QUORL_SOURCE_ROOT}/packaging/quorlvox/postinst"
    "${QUORL_SOURCE_ROOT}/packaging/quorlvox/postrm")
set(CPACK_DEBIAN_QUORLVOX_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_QUORLVOX_DESCRIPTION
    "speaks the events that quorl posts\n"
    "quorlvox is the companion of quorl on Linux: it owns its name on the\n"
    "session bus, speaks each event through flite (English) or espeak-ng\n"
    "(other languages), or through speech-dispatcher, and keeps the voice log\n"
    "that quorl voice-log prints.")
string(JOIN "" CPACK_COMPONENT_QUORLVOX_DESCRIPTION ${CPACK_COMPONENT_QUORLVOX_DESCRIPTION})

include(CPack)
