# Makes the tarball from the install that CPack's External generator staged
# in CPACK_TEMPORARY_DIRECTORY, a directory named after the package.  Owner,
# order, modes and time stamps are fixed, so that the same files give the
# same bytes whoever builds them, wherever and whenever.
find_program(TAR tar REQUIRED)
find_program(GZIP gzip REQUIRED)
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(name "${CPACK_TEMPORARY_DIRECTORY}" NAME)
set(tarball "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.tar.gz")
set(mtime)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(mtime "--mtime=@$ENV{SOURCE_DATE_EPOCH}")
endif()
execute_process(
  COMMAND "${TAR}" --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
          --mode=u+rwX,go+rX,go-w ${mtime} --directory "${top}" "${name}"
  COMMAND "${GZIP}" -9 --no-name
  OUTPUT_FILE "${tarball}"
  COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES "${tarball}")
