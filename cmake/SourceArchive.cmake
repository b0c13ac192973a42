# Makes the source archive: the files git tracks in SOURCE, as they are in
# the working tree, under the directory NAME, time-stamped SOURCE_DATE_EPOCH
# where the caller sets one, else EPOCH.
#
# Included, with those and OUTPUT set, by the script of the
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
include("${CMAKE_CURRENT_LIST_DIR}/Archive.cmake")
mixdiv_archive("${OUTPUT}" "${SOURCE}" "${EPOCH}" --transform "s,^,${NAME}/," --null --verbatim-files-from
               --files-from "${OUTPUT}.files")
file(REMOVE "${OUTPUT}.files")
