# debian_architecture(<variable>)
#
# Sets <variable> to the Debian architecture that the C++ compiler builds
# for (amd64, arm64, ...): the target's, not the build machine's, when
# cross-compiling.  Empty where dpkg-architecture (Debian: dpkg-dev) is not
# found.
function(debian_architecture variable)
  find_program(DPKG_ARCHITECTURE dpkg-architecture)
  mark_as_advanced(DPKG_ARCHITECTURE)
  set(architecture "")
  if(DPKG_ARCHITECTURE)
    # CMake finds the multiarch tuple in the compiler's library directories.
    set(triplet "${CMAKE_LIBRARY_ARCHITECTURE}")
    if(NOT triplet)
      execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine
        OUTPUT_VARIABLE triplet OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    execute_process(COMMAND "${DPKG_ARCHITECTURE}" --host-type "${triplet}" --query DEB_HOST_ARCH
      OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(${variable} "${architecture}" PARENT_SCOPE)
endfunction()
