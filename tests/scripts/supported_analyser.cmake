# mixdiv_analyser on a stand-in analyser (STAND_INS/analyser, whose
# --version says FAKE_VERSION), linked in SCRATCH under the names it is
# looked for, with the analysers' table TABLE, a row a case: the tool,
# what an earlier configuring left in the cache, what the stand-in says,
# and the path found or the reason the check does not apply.  No tool is
# found under its own name.
#
#   cmake -D STAND_INS=dir -D TABLE=file -D SCRATCH=dir -P supported_analyser.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/SupportedAnalyser.cmake")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
foreach(name IN ITEMS mixdiv-moved-1.2 mixdiv-found-1.0 mixdiv-major-7 mixdiv-old-1.2 mixdiv-silent-1.2)
  file(CREATE_LINK "${STAND_INS}/analyser" "${SCRATCH}/${name}" SYMBOLIC)
endforeach()
set(CMAKE_PROGRAM_PATH "${SCRATCH}")
set(removed "${STAND_INS}/removed/analyser")
set(rows
  # Removed since an earlier configuring found it: missing, not of an
  # empty version; named with its package, whose name is not the tool's.
  "mixdiv-removed|${removed}||mixdiv-removed was not found (Debian: mixdiv-tools)"
  # Removed from where it was found, and found under another name.
  "mixdiv-moved|${removed}|analyser 1.2.3|${SCRATCH}/mixdiv-moved-1.2"
  # Of either release's version, under the name of either.
  "mixdiv-found||analyser version 1.2.3|${SCRATCH}/mixdiv-found-1.0"
  # A major version alone in the table stands for its every minor.
  "mixdiv-major||analyser version 7.1.0|${SCRATCH}/mixdiv-major-7"
  "mixdiv-old||analyser version 1.1.3|mixdiv-old 1.1 is none of the versions kept clean under: 1.0 (one), 1.2 (two)"
  "mixdiv-silent||analyser|${SCRATCH}/mixdiv-silent-1.2 --version names no version")
set(wrong)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 tool)
  list(GET row 1 cached)
  list(GET row 2 says)
  list(GET row 3 expected)
  set(ENV{FAKE_VERSION} "${says}")
  if(cached)
    set(ANALYSER "${cached}" CACHE FILEPATH "")
  endif()
  block(PROPAGATE wrong)
    mixdiv_analyser(ANALYSER ${tool} "${TABLE}")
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
