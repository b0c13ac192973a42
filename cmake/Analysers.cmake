# clang-tidy on every source as it compiles, of a version of the analysers'
# table (analysers.tsv).
include(SupportedAnalyser)

mixdiv_analyser(CLANG_TIDY clang-tidy)

# clang-tidy compiles each source as its compile command says, and stops
# at a flag only GCC knows: the build's flags are tried on it first.
if(CLANG_TIDY)
  set(flags)
  foreach(variable IN LISTS MIXDIV_FLAG_VARIABLES)
    if(variable MATCHES "^CMAKE_CXX_FLAGS")
      separate_arguments(words UNIX_COMMAND "${${variable}}")
      list(APPEND flags ${words})
    endif()
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/clang-tidy-probe.cpp" "int main() { return 0; }\n")
  execute_process(COMMAND "${CLANG_TIDY}" --quiet --checks=-*,bugprone-argument-comment
                          "${PROJECT_BINARY_DIR}/clang-tidy-probe.cpp" -- ${flags}
    RESULT_VARIABLE refused OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(refused)
    string(REGEX MATCH "error: [^\n]*" said "${said}")
    add_feature_info(clang-tidy OFF "cannot compile with this build's flags: ${said}")
    set(CLANG_TIDY "")
  endif()
endif()

# Set before any target is made, so that every target made after, in every
# directory, has it: a finding fails the source's compilation.
if(CLANG_TIDY AND NOT MIXDIV_CLANG_TIDY)
  add_feature_info(clang-tidy OFF "MIXDIV_CLANG_TIDY is off (the preset test sets it)")
elseif(CLANG_TIDY)
  add_feature_info(clang-tidy ON "every C and C++ source as it compiles; a finding fails the build")
  set(CMAKE_CXX_CLANG_TIDY "${CLANG_TIDY};--quiet")
  set(CMAKE_C_CLANG_TIDY "${CLANG_TIDY};--quiet")
endif()
