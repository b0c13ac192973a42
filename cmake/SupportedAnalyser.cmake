# mixdiv_analyser(<variable> <tool> <supported> [<name>...])
#
# An analyser's findings change from one version to the next: the sources
# are kept clean under those of Debian 12, Debian 13 and Debian testing.
# Sets <variable> to the path of <tool> (a Debian package of that name,
# found under the further names given) where its version matches the
# regular expression <supported>; otherwise says why, as a check that does
# not apply.
include(FeatureSummary)
function(mixdiv_analyser variable tool supported)
  # A path that an earlier configuring found, of a tool removed since, is
  # looked for again.
  if(${variable} AND NOT EXISTS "${${variable}}")
    unset(${variable} CACHE)
  endif()
  find_program(${variable} NAMES ${tool} ${ARGN})
  if(NOT ${variable})
    add_feature_info(${tool} OFF "${tool} was not found (Debian: ${tool})")
    set(${variable} "" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${${variable}}" --version OUTPUT_VARIABLE said ERROR_QUIET)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" version "${said}")
  if(version STREQUAL "")
    add_feature_info(${tool} OFF "${${variable}} --version names no version")
    set(${variable} "" PARENT_SCOPE)
  elseif(NOT version MATCHES "${supported}")
    add_feature_info(${tool} OFF "${tool} ${version} is not Debian 12's, 13's or testing's")
    set(${variable} "" PARENT_SCOPE)
  endif()
endfunction()
