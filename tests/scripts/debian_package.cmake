# The Debian package that the package suite checks, built afresh in
# DIRECTORY as a distributor builds it: the source archive made by the
# build BUILD, then dpkg-buildpackage in it, without the suite, which is
# the caller.
#
#   cmake -D BUILD=dir -D DIRECTORY=dir -P debian_package.cmake
file(REMOVE_RECURSE "${DIRECTORY}")
file(MAKE_DIRECTORY "${DIRECTORY}")
execute_process(COMMAND "${CMAKE_COMMAND}" -D "DIRECTORY=${DIRECTORY}" -P "${BUILD}/SourceArchive.cmake"
  COMMAND_ERROR_IS_FATAL ANY)
set(ENV{DEB_BUILD_OPTIONS} nocheck)
set(ENV{DEB_BUILD_PROFILES} nocheck)
execute_process(COMMAND "${CMAKE_COMMAND}" -D "DIRECTORY=${DIRECTORY}" -P "${BUILD}/DebianPackage.cmake"
  COMMAND_ERROR_IS_FATAL ANY)
