# Writes the notices of the libraries that the self-contained build links
# into the program, from the copyright files of the Debian packages that
# installed them, so that they stay true to what was linked.
#
#   cmake -D OUTPUT=file -D DPKG_QUERY=dpkg-query -D F2C_LIBRARY=libf2c.a
#         -D C_LIBRARY=libc.a -D GCC_LIBRARY=libgcc.a -D LGPL=LGPL-2.1
#         -P WriteNotices.cmake

# The Debian package that installed file: its name, version, source package
# and copyright file, as <prefix>_PACKAGE, _VERSION, _SOURCE (name=version,
# as apt-get source takes it) and _COPYRIGHT.
function(installed_by file prefix)
  get_filename_component(file "${file}" REALPATH)
  execute_process(COMMAND "${DPKG_QUERY}" --search "${file}"
    OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # "libc6-dev:amd64: /usr/lib/...", or without the architecture.
  string(REGEX REPLACE ": .*" "" qualified "${owner}")
  string(REGEX REPLACE ":.*" "" name "${qualified}")
  execute_process(COMMAND "${DPKG_QUERY}" --show "--showformat=\${Version}\n\${source:Package}=\${source:Version}"
                          "${qualified}"
    OUTPUT_VARIABLE fields OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 source)
  set(copyright "/usr/share/doc/${name}/copyright")
  if(NOT EXISTS "${copyright}")
    message(FATAL_ERROR "${name} installed ${file} but has no ${copyright}")
  endif()
  set(${prefix}_PACKAGE "${name}" PARENT_SCOPE)
  set(${prefix}_VERSION "${version}" PARENT_SCOPE)
  set(${prefix}_SOURCE "${source}" PARENT_SCOPE)
  set(${prefix}_COPYRIGHT "${copyright}" PARENT_SCOPE)
endfunction()

installed_by("${F2C_LIBRARY}" f2c)
installed_by("${C_LIBRARY}" libc)
installed_by("${GCC_LIBRARY}" gcc)
file(READ "${f2c_COPYRIGHT}" f2c_text)
file(READ "${libc_COPYRIGHT}" libc_text)
file(READ "${gcc_COPYRIGHT}" gcc_text)
file(READ "${LGPL}" lgpl_text)
string(REPEAT "=" 78 rule)

file(WRITE "${OUTPUT}" "Third-party notices for mixdiv

bin/mixdiv is linked statically: besides mixdiv's own code (MIT licence, see
LICENSE) it contains parts of these libraries, as Debian's packages built them:

  libf2c, from ${f2c_PACKAGE} ${f2c_VERSION} (source ${f2c_SOURCE})
  the GNU C Library, from ${libc_PACKAGE} ${libc_VERSION} (source ${libc_SOURCE})
  libgcc, from ${gcc_PACKAGE} ${gcc_VERSION} (source ${gcc_SOURCE})

libgcc (with libgcc_eh and GCC's start-up files) is under the GPL version 3
or later with the GCC Runtime Library Exception, version 3.1, which allows it
to be linked into a program under any terms; its copyright file ends these
notices.

${rule}
libf2c: copyright and permission notice (${f2c_COPYRIGHT})
${rule}

${f2c_text}
${rule}
GNU C Library: LGPL-2.1-or-later
${rule}

The GNU C Library is free software under the GNU Lesser General Public
License, version 2.1 or later; its full text follows its notices below.

Its source is Debian's source package ${libc_SOURCE},
which `apt-get source ${libc_SOURCE}` fetches, or the GNU C
Library's own releases.

Relinking: mixdiv's complete source, with its build files, is what lets you
relink mixdiv with another or a modified GNU C Library.  Install that
library's static archives (libc.a, libm.a) where the compiler finds them and
build mixdiv from its source as its README says:

  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build

Or build it with -DMIXDIV_STATIC=OFF, which links it against the shared GNU C
Library, so that the system's copy can be replaced without relinking.

Its copyright file (${libc_COPYRIGHT}):

${libc_text}
${rule}
GNU Lesser General Public License, version 2.1 (${LGPL})
${rule}

${lgpl_text}
${rule}
libgcc: copyright file (${gcc_COPYRIGHT})
${rule}

${gcc_text}")
