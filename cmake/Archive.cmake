# mixdiv_archive(<output> <directory> <epoch> <tar arguments naming the members>...)
#
# Writes <output>, a gzipped GNU tar archive of members of <directory>, that
# is the same bytes for the same files whoever makes it, wherever, whenever
# and under whatever umask: owned by root, in the order of their names, with
# modes u=rwX,go=rX, time stamps <epoch>, and gzip -9 without a name or time
# stamp.  The tarball (Tarball.cmake) and the source archive
# (SourceArchive.cmake) are made by it.
function(mixdiv_archive output directory epoch)
  find_program(TAR tar REQUIRED)
  find_program(GZIP gzip REQUIRED)
  execute_process(
    COMMAND "${TAR}" --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
            --mode=u=rwX,go=rX --mtime=@${epoch} --directory "${directory}" ${ARGN}
    COMMAND "${GZIP}" -9 --no-name
    OUTPUT_FILE "${output}"
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()
