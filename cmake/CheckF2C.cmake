# mixdiv_check_f2c(<library>)
#
# Stops configuring where <library>, the libf2c that will be linked, disagrees
# with itself on the size of a file offset.  Debian's libf2c compiles err.c
# and util.c with the C library's default off_t, and every other file with
# f2c.h first, which makes its offsets (OFF_T) 64-bit.  Where the default is
# 32-bit (i386; armhf and armel before Debian 13), err.c defines f__cursor and
# f__hiwater as 4 bytes, and the formatted write stores 8 into each,
# overwriting what follows: the first formatted write corrupts memory.  The
# sizes of the two definitions, read with the toolchain's own nm, tell.  A
# library whose two sizes cannot be read is refused too, unless
# MIXDIV_F2C_UNCHECKED is on.
function(mixdiv_check_f2c library)
  # What the file is, by its first bytes: an ar archive is read as it is,
  # an ELF shared object by its dynamic symbols.
  set(options --defined-only --print-size)
  file(READ "${library}" magic LIMIT 8 HEX)
  if(magic MATCHES "^7f454c46") # "\177ELF"
    list(APPEND options --dynamic)
  elseif(NOT magic STREQUAL "213c617263683e0a") # "!<arch>\n"
    set(why "it is neither an ar archive nor an ELF file")
  endif()
  if(NOT why)
    execute_process(COMMAND "${CMAKE_NM}" ${options} "${library}"
      OUTPUT_VARIABLE symbols ERROR_VARIABLE said RESULT_VARIABLE failed)
    string(REGEX MATCHALL "[0-9a-fA-F]+ [BbCcDd] f__(cursor|hiwater)\n" definitions "${symbols}")
    list(LENGTH definitions found)
    if(failed)
      string(STRIP "${said}" said)
      set(why "${CMAKE_NM} could not read it: ${said}")
    elseif(NOT found EQUAL 2)
      set(why "${CMAKE_NM} found ${found} of the definitions of f__cursor and f__hiwater, with their sizes")
    endif()
  endif()
  if(why)
    if(MIXDIV_F2C_UNCHECKED)
      message(WARNING "${library}: the size of its file offsets is unchecked, as MIXDIV_F2C_UNCHECKED asks: ${why}")
      return()
    endif()
    message(FATAL_ERROR
      "${library}: the size of libf2c's file offsets cannot be checked: ${why}. A libf2c that disagrees with "
      "itself on it corrupts memory at the first formatted write. Configure with -DMIXDIV_F2C_UNCHECKED=ON "
      "to link it unchecked, knowing that.")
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
