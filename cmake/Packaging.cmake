# The release artifacts, made by `cpack` (or `./build.sh package`), where
# MIXDIV_RELEASE is on; Install.cmake has what every install holds:
#   MIXDIV_STATIC=ON    mixdiv-VERSION-linux-ARCH.tar.gz, self-contained, with
#                       the licence and the notices of what it links
#   MIXDIV_STATIC=OFF   the Debian package, following Debian policy
#   either              mixdiv-VERSION.tar.gz, the source archive
#                       (`cmake -P SourceArchive.cmake` in the build
#                       directory)
#
# What it tells the rest of the build, every other variable staying inside:
#   MIXDIV_ARTIFACT         the file name of the build's artifact
#   MIXDIV_INSTALLED_DOCUMENTS
#                           extended with the notices that `cmake --install`
#                           then installs too
#   MIXDIV_PACKAGED_DOCUMENTS
#                           the documentation directory's files in the artifact
#   MIXDIV_SOURCE_ARCHIVE   the source archive's name, without .tar.gz, which
#                           is also the name of the directory it holds
include(DebianArchitecture)

block(PROPAGATE MIXDIV_ARTIFACT MIXDIV_INSTALLED_DOCUMENTS MIXDIV_PACKAGED_DOCUMENTS MIXDIV_SOURCE_ARCHIVE)

set(MIXDIV_MAINTAINER "mixdiv developers <mixdiv@example.org>" CACHE STRING "The Debian package's maintainer")
set(MIXDIV_HOMEPAGE "https://example.org/mixdiv" CACHE STRING "The Debian package's homepage")
find_program(DPKG_QUERY dpkg-query) # which package installed a file

set(CPACK_PACKAGE_NAME mixdiv)
set(CPACK_STRIP_FILES ON)
# The time stamp, read when cpack runs.
configure_file(cmake/CPackProject.cmake.in CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProject.cmake")

if(MIXDIV_STATIC)
  # The program contains parts of libf2c, glibc and libgcc: their notices
  # travel with it, written from the copyright files of the packages that
  # installed what was linked.
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libc.a
    OUTPUT_VARIABLE c_library OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-libgcc-file-name
    OUTPUT_VARIABLE gcc_library OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(lgpl /usr/share/common-licenses/LGPL-2.1)
  if(DPKG_QUERY AND IS_ABSOLUTE "${c_library}" AND IS_ABSOLUTE "${gcc_library}" AND EXISTS "${lgpl}")
    add_custom_command(OUTPUT THIRD-PARTY-NOTICES
      COMMAND "${CMAKE_COMMAND}" -D OUTPUT=THIRD-PARTY-NOTICES -D "DPKG_QUERY=${DPKG_QUERY}"
              -D "F2C_LIBRARY=${F2C_STATIC_LIBRARY}" -D "C_LIBRARY=${c_library}" -D "GCC_LIBRARY=${gcc_library}"
              -D "LGPL=${lgpl}" -P "${PROJECT_SOURCE_DIR}/cmake/WriteNotices.cmake"
      DEPENDS "${PROJECT_SOURCE_DIR}/cmake/WriteNotices.cmake" "${F2C_STATIC_LIBRARY}" "${c_library}" "${gcc_library}"
      WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
      VERBATIM)
    add_custom_target(notices ALL DEPENDS "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES")
    install(FILES "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
    list(APPEND MIXDIV_INSTALLED_DOCUMENTS THIRD-PARTY-NOTICES)
  else()
    message(WARNING
      "The third-party notices are written from Debian's copyright files (dpkg-query, "
      "/usr/share/common-licenses), which were not found: this build is not for redistribution.")
  endif()

  # CPack's own archives record the builder's user and the order in which
  # the file system lists a directory: the tarball is made by GNU tar from
  # CPack's staged install instead, with both fixed.
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  # By its component, so that the staging install writes a manifest of its
  # own, not the build tree's install_manifest.txt, which is the user's.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/Tarball.cmake")
  set(CPACK_PACKAGE_FILE_NAME "mixdiv-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
  set(MIXDIV_ARTIFACT "${CPACK_PACKAGE_FILE_NAME}.tar.gz")
  set(MIXDIV_PACKAGED_DOCUMENTS ${MIXDIV_INSTALLED_DOCUMENTS})
else()
  # A plain install has the licence.  The Debian package has instead
  # Debian's copyright file in its machine-readable format, the licence's
  # text taken from LICENSE, and the changelog of a native package: these
  # are the debian component, left out of a plain install, as a
  # distribution's own packaging writes its own.
  file(READ LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright "${licence}")
  set(MIXDIV_COPYRIGHT "${CMAKE_MATCH_1}")
  string(FIND "${licence}" "Permission is hereby granted" start)
  string(SUBSTRING "${licence}" ${start} -1 licence)
  string(STRIP "${licence}" licence)
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " MIXDIV_LICENCE " ${licence}")
  configure_file(packaging/copyright.in copyright @ONLY)
  configure_file(packaging/changelog changelog COPYONLY)
  mixdiv_gzip(debian_changelog changelog)
  install(FILES "${PROJECT_BINARY_DIR}/copyright" "${PROJECT_BINARY_DIR}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT debian EXCLUDE_FROM_ALL)
  set(MIXDIV_PACKAGED_DOCUMENTS copyright changelog.gz)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified debian)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  debian_architecture(architecture)
  if(NOT architecture)
    message(FATAL_ERROR
      "The Debian package is named after its Debian architecture, which dpkg-architecture (Debian: dpkg-dev) "
      "tells: it was not found, or did not know the compiler's target")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${architecture}")
  set(CPACK_DEBIAN_FILE_NAME "mixdiv_${PROJECT_VERSION}_${architecture}.deb")
  set(MIXDIV_ARTIFACT "${CPACK_DEBIAN_FILE_NAME}")
  # Modes fixed where CPack would take them from the umask.
  set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebPermissions.cmake")
  set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebPermissions.cmake")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIXDIV_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MIXDIV_HOMEPAGE}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print the quotient of a mixed-mode division, 27 by 2.0")
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "mixdiv demonstrates mixed-mode division. It divides the integer 27 by"
    "the real 2.0; because one operand is real, the integer is converted to a"
    "real before the division, so the quotient is 13.5, not the truncated 13."
    "It prints the quotient as one line through libf2c, the run-time library"
    "of f2c, under the edit descriptors 1X and F10.2, and reports a line that"
    "cannot be written with exit status 1.")
endif()
include(CPack)
# For scripts: the artifact's name, a line of its own.
file(CONFIGURE OUTPUT artifact CONTENT "@MIXDIV_ARTIFACT@\n" @ONLY)

# The source archive: the files git tracks, under mixdiv-VERSION/, made by
# `cmake [-D DIRECTORY=dir] -P SourceArchive.cmake` with the script of that
# name in the build directory, into dir or the build directory.
set(MIXDIV_SOURCE_ARCHIVE "mixdiv-${PROJECT_VERSION}")
file(CONFIGURE OUTPUT SourceArchive.cmake @ONLY CONTENT [[
set(SOURCE "@PROJECT_SOURCE_DIR@")
set(NAME "@MIXDIV_SOURCE_ARCHIVE@")
set(EPOCH "@MIXDIV_EPOCH@")
if(NOT DIRECTORY)
  set(DIRECTORY "@PROJECT_BINARY_DIR@")
endif()
set(OUTPUT "${DIRECTORY}/@MIXDIV_SOURCE_ARCHIVE@.tar.gz")
include("@PROJECT_SOURCE_DIR@/cmake/SourceArchive.cmake")
]])

endblock()
