# mixdiv_changelog_date(<changelog> <epoch-variable> <date-variable>)
#
# Reads the date of the latest entry of a Debian changelog, its trailer's
# RFC 5322 date ("Sun, 20 Dec 2026 09:00:00 +0000"), as Debian's own tools
# take it, and sets <epoch-variable> to it in seconds since the epoch and
# <date-variable> to its day as YYYY-MM-DD, in UTC.  CMake alone does the
# arithmetic: configuring needs no date program.
function(mixdiv_changelog_date changelog epoch_variable date_variable)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
  file(STRINGS "${changelog}" trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES
     ">  [A-Za-z]+, +([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([+-])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${changelog}: the latest entry's trailer has no date of the form "
                        "\"Sun, 20 Dec 2026 09:00:00 +0000\": ${trailer}")
  endif()
  set(day ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} month)
  math(EXPR month "${month} + 1")
  set(year ${CMAKE_MATCH_3})
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  math(EXPR seconds "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} - ${offset}")
  # Days since 1970-01-01 of a day of the proleptic Gregorian calendar,
  # counting years from March so that the leap day ends a year.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR epoch "${days} * 86400 + ${seconds}")
  set(${epoch_variable} "${epoch}" PARENT_SCOPE)
  # The day in UTC, back from the epoch.
  math(EXPR utc_days "${epoch} / 86400")
  mixdiv_civil_date(${utc_days} civil)
  set(${date_variable} "${civil}" PARENT_SCOPE)
endfunction()

# The day <days> after 1970-01-01 as YYYY-MM-DD, into <variable>.
function(mixdiv_civil_date days variable)
  math(EXPR z "${days} + 719468")
  math(EXPR era "${z} / 146097")
  math(EXPR day_of_era "${z} - ${era} * 146097")
  math(EXPR year_of_era "(${day_of_era} - ${day_of_era} / 1460 + ${day_of_era} / 36524 - ${day_of_era} / 146096) / 365")
  math(EXPR day_of_year "${day_of_era} - (365 * ${year_of_era} + ${year_of_era} / 4 - ${year_of_era} / 100)")
  math(EXPR shifted "(5 * ${day_of_year} + 2) / 153")
  math(EXPR day "${day_of_year} - (153 * ${shifted} + 2) / 5 + 1")
  if(shifted LESS 10)
    math(EXPR month "${shifted} + 3")
  else()
    math(EXPR month "${shifted} - 9")
  endif()
  math(EXPR year "${year_of_era} + ${era} * 400")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} + 1")
  endif()
  if(month LESS 10)
    set(month "0${month}")
  endif()
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${variable} "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()
