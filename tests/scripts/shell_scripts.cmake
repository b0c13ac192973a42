# mixdiv_shell_scripts(<variable> <file>...): sets variable to the files
# given that are shell scripts: each whose first line runs a shell or bats
# (options after it too), and each named as sh's, bash's or bats's (a file
# of bash that a script loads starts as none does).  What shellcheck reads,
# and what the check that it reads every one counts, both by this.
function(mixdiv_shell_scripts variable)
  set(scripts)
  foreach(candidate IN LISTS ARGN)
    file(STRINGS "${candidate}" first LIMIT_COUNT 1 LIMIT_INPUT 64)
    if(first MATCHES "^#![ ]*(/usr)?/bin/(env[ ]+)?(sh|bash|dash|bats)([ ].*)?$"
       OR candidate MATCHES "\\.(sh|bash|bats)$")
      list(APPEND scripts "${candidate}")
    endif()
  endforeach()
  set(${variable} "${scripts}" PARENT_SCOPE)
endfunction()
