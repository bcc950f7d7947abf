# Warnings for the project's own targets. tv_target_warnings(target) applies
# them, so third-party code (GoogleTest, Google Benchmark) is left alone.
function(tv_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wformat=2
    -Wimplicit-fallthrough -Wmissing-declarations)
  if(TV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
