# Makes the tarball from the install that CPack's External generator staged
# in CPACK_TEMPORARY_DIRECTORY, a directory named after the package, with
# the time stamp that CPackProject.cmake gives SOURCE_DATE_EPOCH.
include("${CMAKE_CURRENT_LIST_DIR}/Archive.cmake")
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(name "${CPACK_TEMPORARY_DIRECTORY}" NAME)
set(tarball "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.tar.gz")
mixdiv_archive("${tarball}" "${top}" "$ENV{SOURCE_DATE_EPOCH}" "${name}")
set(CPACK_EXTERNAL_BUILT_PACKAGES "${tarball}")
