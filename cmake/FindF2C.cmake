# FindF2C
# -------
#
# Finds libf2c, the run-time library for start-up, formatted I/O on numbered
# units and stop that programs written against f2c call.  On Debian it comes
# with the package libf2c2-dev.
#
# Imported targets:
#
#   F2C::f2c          the library with its header, f2c.h (shared where there is one)
#   F2C::f2c_static   the static library, libf2c.a, with the math library it
#                     needs; defined only when libf2c.a was found
#
# Result variables:
#
#   F2C_FOUND            true when the header and the library were found
#   F2C_INCLUDE_DIR      the directory holding f2c.h
#   F2C_LIBRARY          the library
#   F2C_STATIC_LIBRARY   the static library, if any

find_path(F2C_INCLUDE_DIR NAMES f2c.h)
find_library(F2C_LIBRARY NAMES f2c)
find_library(F2C_STATIC_LIBRARY NAMES libf2c.a)
mark_as_advanced(F2C_INCLUDE_DIR F2C_LIBRARY F2C_STATIC_LIBRARY)

# The package to name when libf2c is missing: a cross build needs the
# target architecture's.
set(_f2c_package libf2c2-dev)
if(CMAKE_CROSSCOMPILING)
  # Its Debian architecture, which dpkg-architecture (dpkg-dev) tells from
  # the target's multiarch tuple.
  find_program(DPKG_ARCHITECTURE dpkg-architecture)
  mark_as_advanced(DPKG_ARCHITECTURE)
  if(DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND "${DPKG_ARCHITECTURE}" --host-type "${CMAKE_LIBRARY_ARCHITECTURE}" --query DEB_HOST_ARCH
      OUTPUT_VARIABLE _f2c_architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_f2c_architecture)
      set(_f2c_package "libf2c2-dev:${_f2c_architecture}")
    endif()
  endif()
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(F2C
  REQUIRED_VARS F2C_LIBRARY F2C_INCLUDE_DIR
  REASON_FAILURE_MESSAGE
    "libf2c and its header f2c.h are needed: on Debian, install the package ${_f2c_package} (apt-get install ${_f2c_package})")

if(F2C_FOUND AND NOT TARGET F2C::f2c)
  add_library(F2C::f2c UNKNOWN IMPORTED)
  set_target_properties(F2C::f2c PROPERTIES
    IMPORTED_LOCATION "${F2C_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${F2C_INCLUDE_DIR}")
endif()

if(F2C_FOUND AND F2C_STATIC_LIBRARY AND NOT TARGET F2C::f2c_static)
  add_library(F2C::f2c_static STATIC IMPORTED)
  set_target_properties(F2C::f2c_static PROPERTIES
    IMPORTED_LOCATION "${F2C_STATIC_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${F2C_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES m)
endif()
