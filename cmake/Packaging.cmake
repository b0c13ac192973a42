# The release layer, where MIXDIV_RELEASE is on; Install.cmake has what
# every install holds:
#   MIXDIV_STATIC=ON    mixdiv-VERSION-linux-ARCH.tar.gz, made by `cpack`:
#                       self-contained, with the licence and the notices of
#                       what it links
#   MIXDIV_STATIC=OFF   the Debian package, made by dpkg-buildpackage from
#                       the source archive (`cmake -D DIRECTORY=dir -P
#                       DebianPackage.cmake` in the build directory)
#   either              mixdiv-VERSION.tar.gz, the source archive
#                       (`cmake -P SourceArchive.cmake` in the build
#                       directory)
#
# What it tells the rest of the build, every other variable staying inside:
#   MIXDIV_ARTIFACT         the tarball's file name (self-contained builds)
#   MIXDIV_INSTALLED_DOCUMENTS
#                           extended with the notices that `cmake --install`
#                           then installs too
#   MIXDIV_PACKAGED_DOCUMENTS
#                           the documentation directory's files in the tarball
#   MIXDIV_SOURCE_ARCHIVE   the source archive's name, without .tar.gz, which
#                           is also the name of the directory it holds
#   MIXDIV_NOTICED_LIBRARIES
#                           the libraries whose notices the self-contained
#                           build carries: libf2c, glibc and libgcc, in that
#                           order
block(PROPAGATE MIXDIV_ARTIFACT MIXDIV_INSTALLED_DOCUMENTS MIXDIV_PACKAGED_DOCUMENTS MIXDIV_SOURCE_ARCHIVE
                MIXDIV_NOTICED_LIBRARIES)

set(MIXDIV_SOURCE_ARCHIVE "mixdiv-${PROJECT_VERSION}")

if(MIXDIV_STATIC)
  # The program contains parts of libf2c, glibc and libgcc: their notices
  # travel with it, written from the copyright files of the packages that
  # installed what was linked.
  find_program(DPKG_QUERY dpkg-query) # which package installed a file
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
      # As the program is linked again after an install, so its notices are
      # written again, with the versions installed now.
      DEPENDS "${PROJECT_SOURCE_DIR}/cmake/WriteNotices.cmake" "${F2C_STATIC_LIBRARY}" "${c_library}" "${gcc_library}"
              ${MIXDIV_DPKG_DATABASE}
      WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
      VERBATIM)
    add_custom_target(notices ALL DEPENDS "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES")
    set(MIXDIV_NOTICED_LIBRARIES "${F2C_STATIC_LIBRARY}" "${c_library}" "${gcc_library}")
    install(FILES "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
    list(APPEND MIXDIV_INSTALLED_DOCUMENTS THIRD-PARTY-NOTICES)
  else()
    message(WARNING
      "The third-party notices are written from Debian's copyright files (dpkg-query, "
      "/usr/share/common-licenses), which were not found: this build is not for redistribution.")
  endif()

  # CPack's own archives record the builder's user and the order in which
  # the file system lists a directory: the tarball is made by GNU tar from
  # CPack's staged install instead, with both fixed, time-stamped with the
  # source's date, read when cpack runs.
  set(CPACK_PACKAGE_NAME mixdiv)
  set(CPACK_STRIP_FILES ON)
  configure_file(cmake/CPackProject.cmake.in CPackProject.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProject.cmake")
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  # By its component, so that the staging install writes a manifest of its
  # own, not the build tree's install_manifest.txt, which is the user's.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/Tarball.cmake")
  set(CPACK_PACKAGE_FILE_NAME "mixdiv-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
  set(MIXDIV_ARTIFACT "${CPACK_PACKAGE_FILE_NAME}.tar.gz")
  set(MIXDIV_PACKAGED_DOCUMENTS ${MIXDIV_INSTALLED_DOCUMENTS})
  include(CPack)
  # For scripts: the artifact's name, a line of its own.
  file(CONFIGURE OUTPUT artifact CONTENT "@MIXDIV_ARTIFACT@\n" @ONLY)
else()
  # The Debian package is Debian's tools' to make, from debian/, as a
  # distributor makes it; a cross build's for the toolchain's target.
  set(host_type)
  if(CMAKE_CROSSCOMPILING)
    set(host_type "${CMAKE_LIBRARY_ARCHITECTURE}")
  endif()
  file(CONFIGURE OUTPUT DebianPackage.cmake @ONLY CONTENT [[
set(NAME "@MIXDIV_SOURCE_ARCHIVE@")
set(HOST_TYPE "@host_type@")
if(NOT DIRECTORY)
  set(DIRECTORY "@PROJECT_BINARY_DIR@/debian")
endif()
if(NOT SOURCE_ARCHIVE)
  set(SOURCE_ARCHIVE "${DIRECTORY}/@MIXDIV_SOURCE_ARCHIVE@.tar.gz")
endif()
include("@PROJECT_SOURCE_DIR@/cmake/DebianPackage.cmake")
]])
endif()

# For scripts: the source archive's name, a line of its own.
file(CONFIGURE OUTPUT source-archive CONTENT "@MIXDIV_SOURCE_ARCHIVE@\n" @ONLY)

# The source archive: the files git tracks, under mixdiv-VERSION/, made by
# `cmake [-D DIRECTORY=dir] -P SourceArchive.cmake` with the script of that
# name in the build directory, into dir or the build directory.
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
