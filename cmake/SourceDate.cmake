# The date of the source, which dates the manual page and time-stamps the
# artifacts, so that a build is the same whenever it is made:
#   MIXDIV_EPOCH   in seconds since the epoch
#   MIXDIV_DATE    as YYYY-MM-DD, in UTC
# It is SOURCE_DATE_EPOCH where the environment sets it (the Reproducible
# Builds convention; dpkg-buildpackage sets it from debian/changelog), else
# the latest entry of debian/changelog as dpkg-parsechangelog (dpkg-dev)
# reads it.  A tree without either is dated when it is configured, and says
# so.
block(PROPAGATE MIXDIV_EPOCH MIXDIV_DATE)
  set(changelog "${PROJECT_SOURCE_DIR}/debian/changelog")
  find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
  mark_as_advanced(DPKG_PARSECHANGELOG)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(MIXDIV_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
    set(given TRUE)
  elseif(DPKG_PARSECHANGELOG AND EXISTS "${changelog}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
    execute_process(COMMAND "${DPKG_PARSECHANGELOG}" --file "${changelog}" --show-field Timestamp
      OUTPUT_VARIABLE MIXDIV_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  else()
    string(TIMESTAMP MIXDIV_EPOCH "%s" UTC)
    message(STATUS "Dated now: neither SOURCE_DATE_EPOCH nor dpkg-parsechangelog (dpkg-dev) with "
                   "debian/changelog dates the source, so the build is not reproducible")
  endif()
  if(NOT MIXDIV_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The source's date is not a count of seconds since the epoch: \"${MIXDIV_EPOCH}\"")
  endif()
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH where it is set; the rest
  # of configuring sees the environment it was given.
  set(ENV{SOURCE_DATE_EPOCH} "${MIXDIV_EPOCH}")
  string(TIMESTAMP MIXDIV_DATE "%Y-%m-%d" UTC)
  if(NOT given)
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
endblock()
