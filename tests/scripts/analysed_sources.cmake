# Shows that the builds of PRESETS leave no C or C++ source unchecked, from
# what each build records, not from how the project sets its analysers up:
# each source in some build's compile commands (compile_commands.json) is
# one that some build's own rules compile with clang-tidy, and is read by
# cppcheck in some build whose tests run cppcheck on those compile commands.
# Each preset is configured, not built, for Unix Makefiles, whose rules
# name each source they run clang-tidy on and whose graph tells which
# targets a build builds, in a scratch tree under SCRATCH
# whose every entry links to SOURCE's, so that the presets' own binary
# directories are not touched and ctest reads each preset's own filter.
#
#   cmake -D SOURCE=dir -D SCRATCH=dir -D "PRESETS=a;b" -P analysed_sources.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/CompileCommands.cmake")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE}" "${SOURCE}/*" "${SOURCE}/.*")
foreach(entry IN LISTS entries)
  if(NOT entry STREQUAL "build")
    file(CREATE_LINK "${SOURCE}/${entry}" "${SCRATCH}/${entry}" SYMBOLIC)
  endif()
endforeach()

set(compiled)
set(tidied)
set(cppchecked)
foreach(preset IN LISTS PRESETS)
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset ${preset} -G "Unix Makefiles" WORKING_DIRECTORY "${SCRATCH}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed)
    message(FATAL_ERROR "configuring the preset ${preset} failed:\n${said}")
  endif()
  set(build "${SCRATCH}/build/${preset}")

  # What the build compiles.
  mixdiv_compile_commands_sources(sources "${build}/compile_commands.json")
  list(APPEND compiled ${sources})

  # What its rules compile with clang-tidy, of the targets that building
  # `all` builds: the edges of make's own graph, followed from `all`.
  file(STRINGS "${build}/CMakeFiles/Makefile2" edges REGEX "^[^ #:]*all: [^ ]*all$")
  set(built all)
  set(next all)
  while(next)
    list(POP_FRONT next node)
    foreach(edge IN LISTS edges)
      if(edge MATCHES "^${node}: (.*)$" AND NOT CMAKE_MATCH_1 IN_LIST built)
        list(APPEND built "${CMAKE_MATCH_1}")
        list(APPEND next "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endwhile()
  file(GLOB_RECURSE rules RELATIVE "${build}" "${build}/build.make")
  foreach(rule IN LISTS rules)
    string(REGEX REPLACE "build\\.make$" "all" target "${rule}")
    if(NOT target IN_LIST built)
      continue()
    endif()
    set(rule "${build}/${rule}")
    file(STRINGS "${rule}" lines REGEX "__run_co_compile --tidy=")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "--source=([^ ]+) ")
        message(FATAL_ERROR "${preset}: a clang-tidy rule without its source in ${rule}:\n${line}")
      endif()
      list(APPEND tidied "${CMAKE_MATCH_1}")
    endforeach()
  endforeach()

  execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --preset ${preset} -N -R "^cppcheck$"
    WORKING_DIRECTORY "${SCRATCH}" OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "ctest could not list the tests of the preset ${preset}")
  endif()
  if(listed MATCHES ": cppcheck\n")
    list(APPEND cppchecked ${sources})
  endif()
  message("${preset}: compiles ${sources}")
endforeach()

list(REMOVE_DUPLICATES compiled)
set(unchecked)
foreach(source IN LISTS compiled)
  if(NOT source IN_LIST tidied)
    list(APPEND unchecked "${source} (clang-tidy)")
  endif()
  if(NOT source IN_LIST cppchecked)
    list(APPEND unchecked "${source} (cppcheck)")
  endif()
endforeach()
if(unchecked)
  list(JOIN unchecked "\n  " unchecked)
  message(FATAL_ERROR "no build of ${PRESETS} checks:\n  ${unchecked}")
endif()
list(LENGTH compiled count)
message("every one of the ${count} sources is checked by clang-tidy and by cppcheck")
