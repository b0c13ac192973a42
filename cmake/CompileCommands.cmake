# mixdiv_compile_commands_sources(<variable> <file>)
#
# Sets <variable> to the source of each entry of <file>, a build's
# compile_commands.json, as it names them: absolute paths.
function(mixdiv_compile_commands_sources variable file)
  file(READ "${file}" commands)
  string(JSON count LENGTH "${commands}")
  set(sources)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON source GET "${commands}" ${index} file)
      list(APPEND sources "${source}")
    endforeach()
  endif()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
