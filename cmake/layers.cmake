# Each layer's library linked whole (every object, used or not) with only
# the layers below it: a call from a layer into one above it leaves a
# symbol undefined and this link fails, in every build.
set(TV_LAYER_CHECK_MAIN ${CMAKE_CURRENT_LIST_DIR}/layer_check_main.cc)
function(tv_layer_check library)
  add_executable(layer_check_${library} ${TV_LAYER_CHECK_MAIN})
  target_link_libraries(layer_check_${library} PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>" ${ARGN})
  set_target_properties(layer_check_${library} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_checks)
endfunction()

tv_layer_check(tv_platform)
tv_layer_check(tv_console tv_platform)
tv_layer_check(tv_messages tv_console tv_platform)
tv_layer_check(tv_store tv_messages tv_console tv_platform)
tv_layer_check(tv_tree tv_store tv_messages tv_console tv_platform)
