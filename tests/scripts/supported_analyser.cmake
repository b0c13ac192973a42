# mixdiv_analyser on a stand-in analyser (STAND_INS/analyser, whose
# --version says FAKE_VERSION), a row a case: the tool, the further name it
# is looked for under, what an earlier configuring left in the cache, what
# the stand-in says, and the path found or the reason the check does not
# apply.  No tool's own name is found.
#
#   cmake -D STAND_INS=dir -P supported_analyser.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/SupportedAnalyser.cmake")
set(CMAKE_PROGRAM_PATH "${STAND_INS}")
set(stand_in "${STAND_INS}/analyser")
set(removed "${STAND_INS}/removed/analyser")
set(rows
  # Removed since an earlier configuring found it: missing, not of an
  # empty version.
  "mixdiv-removed||${removed}||mixdiv-removed was not found (Debian: mixdiv-removed)"
  # Removed from where it was found, and found under another name.
  "mixdiv-moved|analyser|${removed}|analyser 1.2.3|${stand_in}"
  "mixdiv-found|analyser||analyser version 1.2.3|${stand_in}"
  "mixdiv-old|analyser||analyser version 1.1.3|mixdiv-old 1.1 is not Debian 12's, 13's or testing's"
  "mixdiv-silent|analyser||analyser|${stand_in} --version names no version")
set(wrong)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 tool)
  list(GET row 1 name)
  list(GET row 2 cached)
  list(GET row 3 says)
  list(GET row 4 expected)
  set(ENV{FAKE_VERSION} "${says}")
  if(cached)
    set(ANALYSER "${cached}" CACHE FILEPATH "")
  endif()
  block(PROPAGATE wrong)
    mixdiv_analyser(ANALYSER ${tool} "^1\\.2$" ${name})
    feature_summary(WHAT DISABLED_FEATURES VAR reasons)
    # The path or the reason, never both.
    set(got "${ANALYSER}")
    if(reasons MATCHES " \\* ${tool}, ([^\n]*)")
      string(APPEND got "${CMAKE_MATCH_1}")
    endif()
    if(NOT got STREQUAL expected)
      list(APPEND wrong "${tool}: \"${got}\", not \"${expected}\"")
    endif()
  endblock()
  unset(ANALYSER CACHE)
endforeach()
if(wrong)
  list(JOIN wrong "\n" wrong)
  message(FATAL_ERROR "${wrong}")
endif()
list(LENGTH rows count)
message("each of the ${count} cases as expected")
