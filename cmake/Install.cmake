# What `cmake --install` installs in every build, and the target
# `uninstall`: the program, its manual page and the licence.  Needs no
# packaging tool; where MIXDIV_RELEASE is on, the manual page is compressed
# as Debian ships it (with gzip), and Packaging.cmake adds the artifacts.
#
# What it tells the rest of the build:
#   MIXDIV_MANUAL                the manual page's file name as installed
#   MIXDIV_INSTALLED_DOCUMENTS   the documentation directory's files after
#                                `cmake --install`
#   MIXDIV_INSTALLED_COMPONENTS  the components that `cmake --install` installs
#   MIXDIV_EPOCH, MIXDIV_DATE    the changelog's latest entry, in seconds (every
#                                artifact's time stamp, unless SOURCE_DATE_EPOCH
#                                sets another) and as a day (the manual page's)
include(GNUInstallDirs)
include(ChangelogDate)

# Read as Debian's own tools read it: the same for a clone, a source archive
# and a tree git will not read.
mixdiv_changelog_date("${PROJECT_SOURCE_DIR}/packaging/changelog" MIXDIV_EPOCH MIXDIV_DATE)

install(TARGETS mixdiv RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripped install (cpack, cmake --install --strip) also drops the
# sections that dh_strip drops, which nothing reads at run time.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mixdiv\" COMMAND_ERROR_IS_FATAL ANY)
endif()")

configure_file(man/mixdiv.1.in mixdiv.1 @ONLY)
set(MIXDIV_MANUAL mixdiv.1)
if(MIXDIV_RELEASE)
  # Compresses file, in the build directory, as Debian ships documentation:
  # gzip -9 without a name or time stamp, so that builds are reproducible.
  find_program(GZIP gzip REQUIRED)
  function(mixdiv_gzip target file)
    add_custom_command(OUTPUT "${file}.gz"
      COMMAND "${GZIP}" -9 --no-name --force --keep "${file}"
      DEPENDS "${PROJECT_BINARY_DIR}/${file}"
      WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${PROJECT_BINARY_DIR}/${file}.gz")
  endfunction()
  mixdiv_gzip(manual mixdiv.1)
  set(MIXDIV_MANUAL mixdiv.1.gz)
endif()
install(FILES "${PROJECT_BINARY_DIR}/${MIXDIV_MANUAL}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The licence; in the shared-library build a component of its own, which
# the Debian package leaves out for Debian's copyright file.
set(MIXDIV_INSTALLED_DOCUMENTS LICENSE)
if(MIXDIV_STATIC)
  install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  set(MIXDIV_INSTALLED_COMPONENTS Unspecified)
else()
  install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT licence)
  set(MIXDIV_INSTALLED_COMPONENTS Unspecified licence)
endif()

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
