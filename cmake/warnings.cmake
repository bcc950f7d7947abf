# Warnings for the project's own targets. tv_target_warnings(target) applies
# them, so third-party code (GoogleTest, Google Benchmark) is left alone.
function(tv_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wformat=2
    -Wimplicit-fallthrough -Wmissing-declarations)
  if(TV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 at -O3 warns of overlapping copies inside std::string's own
    # operator+ once it has inlined it (-Wrestrict, GCC bug 105329): the
    # warning stays, as a warning, where no error is due.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
  endif()
endfunction()
