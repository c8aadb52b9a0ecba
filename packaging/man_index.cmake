# SPDX-License-Identifier: GPL-3.0-or-later
# Brings the index of man pages that apropos and man -k search up to date for one man
# folder, when the pages are installed for real (no DESTDIR: a package's own man-db
# trigger does it) and the system's man path holds that folder (manpath -g); elsewhere
# man-db would only start a cache in the home folder of whoever installs.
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
  list(FIND system_path "${folder}" known)
  if(known EQUAL -1)
    return()
  endif()
  execute_process(COMMAND "${QUORL_MANDB}" -q "${folder}" RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    message(STATUS "Updated the man page index for ${folder}")
  else()
    message(STATUS "Could not update the man page index for ${folder} (mandb: ${result}); "
                   "sudo mandb does it")
  endif()
endfunction()
