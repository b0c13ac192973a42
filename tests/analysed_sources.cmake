# Shows that the builds of PRESETS leave no C or C++ source unchecked:
# each source one of them compiles is checked by clang-tidy as some build
# compiles it, and read by cppcheck in some build whose tests run cppcheck.
# Each preset is configured, not built, in a scratch tree under SCRATCH
# whose every entry links to SOURCE's, so that the presets' own binary
# directories are not touched and ctest reads each preset's own filter.
#
#   cmake -D SOURCE=dir -D SCRATCH=dir -D "PRESETS=a;b" -P analysed_sources.cmake
cmake_policy(VERSION 3.25)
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
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset ${preset} WORKING_DIRECTORY "${SCRATCH}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed)
    message(FATAL_ERROR "configuring the preset ${preset} failed:\n${said}")
  endif()
  file(STRINGS "${SCRATCH}/build/${preset}/compiled-sources.txt" lines)
  set(sources)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^ ]+ " "" source "${line}")
    list(APPEND sources "${source}")
    if(line MATCHES "^clang-tidy ")
      list(APPEND tidied "${source}")
    endif()
  endforeach()
  list(APPEND compiled ${sources})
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
