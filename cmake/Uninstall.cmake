# Removes what `cmake --install` installed, as the manifest MANIFEST lists
# it, under DESTDIR where the environment sets it as the install did, then
# the manifest; and the directory of the project's own documents (one
# ending in DOCDIR) where that leaves it empty.  Nothing else: a directory
# such as bin or share/man/man1 stays, empty or not.
#
# Included, with MANIFEST and DOCDIR set, by the script of the same name
# that configuring writes into the build directory, which the target
# `uninstall` runs.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} was not found: nothing was installed from this build")
endif()
file(STRINGS "${MANIFEST}" files)
set(directories)
foreach(file IN LISTS files)
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  else()
    message(STATUS "Already gone: ${file}")
  endif()
  get_filename_component(directory "${file}" DIRECTORY)
  if(directory MATCHES "/${DOCDIR}$")
    list(APPEND directories "${directory}")
  endif()
endforeach()
list(REMOVE_DUPLICATES directories)
foreach(directory IN LISTS directories)
  file(GLOB left "${directory}/*" "${directory}/.*")
  if(IS_DIRECTORY "${directory}" AND NOT left)
    message(STATUS "Removing: ${directory}")
    file(REMOVE_RECURSE "${directory}") # empty, as just checked
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
