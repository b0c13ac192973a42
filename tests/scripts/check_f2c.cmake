# Runs configuring's libf2c offsets check on LIBRARY with the nm NM, and
# says "accepted" where it lets the library through.
#
#   cmake -D LIBRARY=lib -D NM=nm [-D MIXDIV_F2C_UNCHECKED=ON] -P check_f2c.cmake
set(CMAKE_NM "${NM}")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckF2C.cmake")
mixdiv_check_f2c("${LIBRARY}")
message("accepted")
