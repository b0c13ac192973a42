# Every file of the source tree of a kind is read by that kind's analyser:
# each shell script (mixdiv_shell_scripts) by shellcheck, each C and C++
# source and header by clang-format (clang-tidy and cppcheck read those
# compiled: every_source_compiled.cmake).  The files are FILES (a list
# joined by |, relative to SOURCE_DIR) or, where GIT is given, those git
# tracks or would (untracked and not ignored), less those matching EXCLUDE.
# SHELLCHECK and CLANG_FORMAT are the files each reads, joined by |; an
# analyser not given is not checked.  A template (.in) is no source.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/shell_scripts.cmake")
if(GIT)
  execute_process(COMMAND "${GIT}" -c core.quotePath=false -C "${SOURCE_DIR}" ls-files --cached --others
                          --exclude-standard
    OUTPUT_VARIABLE FILES RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
  endif()
  string(REGEX REPLACE "\n$" "" FILES "${FILES}")
  string(REPLACE "\n" "|" FILES "${FILES}")
endif()
string(REPLACE "|" ";" files "${FILES}")
set(present)
foreach(file IN LISTS files)
  # A file deleted and not yet committed is still listed.
  if((NOT DEFINED EXCLUDE OR NOT file MATCHES "${EXCLUDE}") AND EXISTS "${SOURCE_DIR}/${file}"
     AND NOT IS_DIRECTORY "${SOURCE_DIR}/${file}")
    list(APPEND present "${SOURCE_DIR}/${file}")
  endif()
endforeach()
if(NOT present)
  message(FATAL_ERROR "no file found in ${SOURCE_DIR}")
endif()

set(unread_count 0)
set(counted)
foreach(analyser IN ITEMS SHELLCHECK CLANG_FORMAT)
  if(NOT DEFINED ${analyser})
    continue()
  endif()
  if(analyser STREQUAL "SHELLCHECK")
    mixdiv_shell_scripts(kind ${present})
  else()
    set(kind ${present})
    list(FILTER kind INCLUDE REGEX "\\.(c|cc|cpp|cxx|h|hh|hpp|hxx)$")
  endif()
  string(REPLACE "|" ";" read "${${analyser}}")
  set(unread ${kind})
  if(read)
    list(REMOVE_ITEM unread ${read})
  endif()
  string(TOLOWER "${analyser}" name)
  string(REPLACE "_" "-" name "${name}")
  foreach(file IN LISTS unread)
    message("read by no ${name}: ${file}")
    math(EXPR unread_count "${unread_count} + 1")
  endforeach()
  list(LENGTH kind count)
  list(APPEND counted "${name} ${count}")
endforeach()
if(unread_count)
  message(FATAL_ERROR "files read by no analyser of their kind: ${unread_count}")
endif()
list(JOIN counted ", " counted)
message("every file of its kind read: ${counted}")
