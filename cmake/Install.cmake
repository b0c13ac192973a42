# What `cmake --install` installs in every build, and the target
# `uninstall`: the program, its manual page and the licence.  Needs no
# packaging tool; the tarball's manual page is compressed (with gzip), and
# Packaging.cmake adds the artifacts.  The Debian package's are compressed
# by debhelper.
#
# What it tells the rest of the build:
#   MIXDIV_MANUAL                the manual page's file name as installed
#   MIXDIV_INSTALLED_DOCUMENTS   the documentation directory's files after
#                                `cmake --install`
#   MIXDIV_INSTALLED_COMPONENTS  the components that `cmake --install` installs
#   MIXDIV_EPOCH, MIXDIV_DATE    the source's date (SourceDate.cmake): the
#                                artifacts' time stamp and the manual page's day
include(GNUInstallDirs)
include(SourceDate)

install(TARGETS mixdiv RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

configure_file(man/mixdiv.1.in mixdiv.1 @ONLY)
set(MIXDIV_MANUAL mixdiv.1)
if(MIXDIV_RELEASE AND MIXDIV_STATIC)
  # The tarball's manual page, compressed as distributions ship them: gzip
  # -9 without a name or time stamp, so that builds are reproducible.
  find_program(GZIP gzip REQUIRED)
  add_custom_command(OUTPUT mixdiv.1.gz
    COMMAND "${GZIP}" -9 --no-name --force --keep mixdiv.1
    DEPENDS "${PROJECT_BINARY_DIR}/mixdiv.1"
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    VERBATIM)
  add_custom_target(manual ALL DEPENDS "${PROJECT_BINARY_DIR}/mixdiv.1.gz")
  set(MIXDIV_MANUAL mixdiv.1.gz)
endif()
install(FILES "${PROJECT_BINARY_DIR}/${MIXDIV_MANUAL}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
set(MIXDIV_INSTALLED_DOCUMENTS LICENSE)
set(MIXDIV_INSTALLED_COMPONENTS Unspecified)

# `cmake --build BUILD --target uninstall` removes what `cmake --install`
# installed from this build, as its manifest lists it; the script it runs
# takes another manifest as -D MANIFEST=file.
file(CONFIGURE OUTPUT Uninstall.cmake @ONLY CONTENT [[
if(NOT MANIFEST)
  set(MANIFEST "@PROJECT_BINARY_DIR@/install_manifest.txt")
endif()
set(DOCDIR "@CMAKE_INSTALL_DOCDIR@")
include("@PROJECT_SOURCE_DIR@/cmake/Uninstall.cmake")
]])
add_custom_target(uninstall COMMAND "${CMAKE_COMMAND}" -P "${PROJECT_BINARY_DIR}/Uninstall.cmake" VERBATIM)
