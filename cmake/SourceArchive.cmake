# Makes the source archive: the files git tracks in SOURCE, as they are in
# the working tree, under the directory NAME, with owner, order, modes and
# time stamps fixed (to SOURCE_DATE_EPOCH where the caller sets one, else
# EPOCH), so that it is the same bytes for whoever makes it, under any umask.
#
# Included, with those and OUTPUT, TAR and GZIP set, by the script of the
# same name that configuring writes into the build directory.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
# git writes the list, NUL-separated, straight to the file that tar reads.
execute_process(COMMAND git -C "${SOURCE}" ls-files -z
  OUTPUT_FILE "${OUTPUT}.files" RESULT_VARIABLE failed ERROR_VARIABLE why)
if(failed)
  file(REMOVE "${OUTPUT}.files")
  message(FATAL_ERROR "The source archive holds the files git tracks, which git did not list: ${why}")
endif()
execute_process(
  COMMAND "${TAR}" --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
          --mode=u=rwX,go=rX --mtime=@${EPOCH} --directory "${SOURCE}" --transform "s,^,${NAME}/,"
          --null --verbatim-files-from --files-from "${OUTPUT}.files"
  COMMAND "${GZIP}" -9 --no-name
  OUTPUT_FILE "${OUTPUT}"
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${OUTPUT}.files")
