# SPDX-License-Identifier: GPL-3.0-or-later
# Takes back what `cmake --install` put in place: every file of its install manifest,
# then the folders that are left empty (quorl's own, and those the install made for its
# files, such as lib/systemd/user and share/man/man1), then the man page index. The
# uninstall target runs it (sudo cmake --build build --target uninstall), DESTDIR as the
# install had it:
#   [DESTDIR=ROOT] cmake -DQUORL_INSTALL_MANIFEST=FILE [-DQUORL_MAN_FOLDER=DIR] -P uninstall.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/man_index.cmake")

if(NOT EXISTS "${QUORL_INSTALL_MANIFEST}")
  message(FATAL_ERROR "No install manifest at ${QUORL_INSTALL_MANIFEST}: nothing was installed "
                      "from this build folder (cmake --install writes it), or it was removed.")
endif()
# The manifest names each file without DESTDIR, as the install does; DESTDIR goes before
# each, as it went before each when they were installed.
file(STRINGS "${QUORL_INSTALL_MANIFEST}" listed)
set(installed "")
foreach(file IN LISTS listed)
  list(APPEND installed "$ENV{DESTDIR}${file}")
endforeach()

# The folders of a prefix's own layout (bin, lib, share, share/man and the like) stay,
# empty or not, as the system made them; the removal goes up to them.
function(quorl_is_layout_folder folder out)
  string(REGEX MATCH "/(bin|sbin|etc|include|lib|share|share/man)$" layout "${folder}")
  set(${out} "${layout}" PARENT_SCOPE)
endfunction()

set(failed "")
set(folders "")
foreach(file IN LISTS installed)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      list(APPEND failed "${file}")
    endif()
  else()
    message(STATUS "Already gone: ${file}")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

# Deepest first, so that a folder's own folders go before it.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  while(IS_DIRECTORY "${folder}")
    quorl_is_layout_folder("${folder}" layout)
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(layout OR left)
      break()
    endif()
    message(STATUS "Removing ${folder}/")
    file(REMOVE_RECURSE "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()

if(QUORL_MAN_FOLDER)
  quorl_update_man_index("${QUORL_MAN_FOLDER}")
endif()
if(failed)
  list(JOIN failed "\n  " shown)
  message(FATAL_ERROR "Could not remove (run it with sudo?):\n  ${shown}")
endif()
