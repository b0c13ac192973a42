# Builds the Debian package as a distributor does: unpacks the source
# archive SOURCE_ARCHIVE, which holds the directory NAME, into DIRECTORY and
# runs `dpkg-buildpackage -us -uc -b` there, which writes the .deb, its
# -dbgsym package, the .buildinfo and the .changes beside the unpacked tree,
# in DIRECTORY.  FULL, where on, makes the upload hold the source package
# too (the .dsc and its tarball), as an upload to Debian does.  HOST_TYPE,
# where set, is the GNU triplet to cross-build for.  dpkg-buildpackage
# reads DEB_BUILD_OPTIONS and DEB_BUILD_PROFILES (nocheck: without the
# suite) and SOURCE_DATE_EPOCH (else the changelog's date) from the
# environment.
#
# Included, with those set, by the script of the same name that configuring
# writes into a shared-library build's directory.  Or run by itself, NAME then following from the archive's file name:
#   cmake -D SOURCE_ARCHIVE=mixdiv-1.0.0.tar.gz -D DIRECTORY=dir -P DebianPackage.cmake
if(NOT NAME)
  get_filename_component(NAME "${SOURCE_ARCHIVE}" NAME)
  string(REGEX REPLACE "\\.tar\\.gz$" "" NAME "${NAME}")
endif()
find_program(DPKG_BUILDPACKAGE dpkg-buildpackage)
if(NOT DPKG_BUILDPACKAGE)
  message(FATAL_ERROR "The Debian package is made by dpkg-buildpackage (Debian: dpkg-dev), which was not found")
endif()
set(tree "${DIRECTORY}/${NAME}")
file(REMOVE_RECURSE "${tree}")
file(MAKE_DIRECTORY "${DIRECTORY}")
file(ARCHIVE_EXTRACT INPUT "${SOURCE_ARCHIVE}" DESTINATION "${DIRECTORY}")
if(NOT EXISTS "${tree}/debian/rules")
  message(FATAL_ERROR "${SOURCE_ARCHIVE} has no ${NAME}/debian/rules")
endif()
set(options -us -uc)
if(NOT FULL)
  list(APPEND options -b)
endif()
if(HOST_TYPE)
  list(APPEND options "--host-type=${HOST_TYPE}")
endif()
execute_process(COMMAND "${DPKG_BUILDPACKAGE}" ${options} WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
