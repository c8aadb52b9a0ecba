# SPDX-License-Identifier: GPL-3.0-or-later
# Brings the index of man pages that apropos and man -k search up to date for one man
# folder, when the pages are installed for real (no DESTDIR: a package's own man-db
# trigger does it) and the system's man path (manpath -g) holds that folder, under its own
# name or another: Debian's /usr/local/man is a link to /usr/local/share/man, and man -k
# reads the index of the name that comes first in a user's man path, which is /usr/local/man.
# Each name of the folder there gets its index. Elsewhere man-db would only start a cache in
# the home folder of whoever installs.
function(quorl_update_man_index folder)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
  endif()
  find_program(QUORL_MANDB mandb)
  find_program(QUORL_MANPATH manpath)
  if(NOT QUORL_MANDB OR NOT QUORL_MANPATH)
    return()
  endif()
  execute_process(COMMAND "${QUORL_MANPATH}" -g OUTPUT_VARIABLE system_path ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE ":" ";" system_path "${system_path}")
  file(REAL_PATH "${folder}" installed)
  foreach(name IN LISTS system_path)
    if(NOT IS_DIRECTORY "${name}")
      continue()
    endif()
    file(REAL_PATH "${name}" real)
    if(NOT real STREQUAL installed)
      continue()
    endif()
    execute_process(COMMAND "${QUORL_MANDB}" -q "${name}" RESULT_VARIABLE result
                    OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
      message(STATUS "Updated the man page index for ${name}")
    else()
      message(STATUS "Could not update the man page index for ${name} (mandb: ${result}); "
                     "mandb as root does it")
    endif()
  endforeach()
endfunction()
