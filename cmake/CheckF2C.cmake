# mixdiv_check_f2c(<library>)
#
# Stops configuring where <library>, the libf2c that will be linked, disagrees
# with itself on the size of a file offset.  Debian's libf2c compiles err.c
# and util.c with the C library's default off_t, and every other file with
# f2c.h first, which makes its offsets (OFF_T) 64-bit.  Where the default is
# 32-bit (i386; armhf and armel before Debian 13), err.c defines f__cursor and
# f__hiwater as 4 bytes, and the formatted write stores 8 into each,
# overwriting what follows: the first formatted write corrupts memory.  The
# sizes of the two definitions, read with the toolchain's own nm, tell.
function(mixdiv_check_f2c library)
  set(options --defined-only --print-size)
  if(library MATCHES "\\.so")
    list(APPEND options --dynamic)
  endif()
  execute_process(COMMAND "${CMAKE_NM}" ${options} "${library}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_QUIET)
  string(REGEX MATCHALL "[0-9a-fA-F]+ [BbCcDd] f__(cursor|hiwater)\n" definitions "${symbols}")
  if(failed OR NOT definitions)
    message(WARNING "${library}: f__cursor and f__hiwater not found by ${CMAKE_NM}: the size of libf2c's "
                    "file offsets is unchecked")
    return()
  endif()
  foreach(definition IN LISTS definitions)
    string(REGEX MATCH "^[0-9a-fA-F]+" size "${definition}")
    math(EXPR size "0x${size}")
    if(NOT size EQUAL 8)
      string(REGEX MATCH "f__[a-z]+" name "${definition}")
      message(FATAL_ERROR
        "${library} disagrees with itself on the size of a file offset: it defines ${name} in ${size} bytes "
        "(err.c and util.c are compiled with a ${size}-byte off_t), but its formatted write stores 8-byte "
        "offsets into it (every other file sees f2c.h's 64-bit OFF_T), so the program's first formatted "
        "write would corrupt memory. The remedy is a libf2c compiled with 64-bit file offsets throughout: "
        "Debian's libf2c2 built with DEB_BUILD_MAINT_OPTIONS=abi=+lfs (or with <features.h> included first "
        "in sysdep1.h0), as Debian 13 builds it on armhf and armel. 64-bit targets are unaffected.")
    endif()
  endforeach()
endfunction()
