# Archives, as the tarball and the source archive are archived, a file
# that is not root's (the runner's own, or as root nobody's), and says
# "owned by root" where the archive's member is root's all the same.
#
#   cmake -D SCRATCH=dir -P archive_owner.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/Archive.cmake")
file(REMOVE_RECURSE "${SCRATCH}")
file(WRITE "${SCRATCH}/files/member" "a member\n")
execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(user EQUAL 0)
  execute_process(COMMAND chown 65534:65534 "${SCRATCH}/files/member" COMMAND_ERROR_IS_FATAL ANY)
endif()
mixdiv_archive("${SCRATCH}/archive.tar.gz" "${SCRATCH}/files" 0 member)
execute_process(COMMAND "${TAR}" --list --verbose --numeric-owner --file "${SCRATCH}/archive.tar.gz"
  OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
if(listing MATCHES "^[-a-z]+ 0/0 ")
  message("owned by root")
else()
  message("${listing}")
endif()
