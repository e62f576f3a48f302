# Every include runs down the layers: a source of a layer that includes a header of a layer above
# it does not compile. Each case compiles one header as a source of that layer would (with its
# QUENLOW_*_LAYER definition) and must fail with the header's own refusal; the same header
# without the definition compiles, so the refusal is the guard's and nothing else.
set(_layer_cases
  "door|QUENLOW_DOOR_LAYER|platform/host/line/lines.h|never platform/host"
  "door_pc|QUENLOW_DOOR_LAYER|platform/pc/uart16550.h|never the PC model's host-facing headers"
  "pc|QUENLOW_PC_LAYER|platform/host/process/signals.h|never includes platform/host"
  "clock_pc|QUENLOW_CLOCK_LAYER|platform/pc/machine.h|never includes platform/pc"
  "clock_host|QUENLOW_CLOCK_LAYER|platform/host/console/terminal.h|never includes platform/host"
  "host_testing|QUENLOW_HOST_LAYER|testing/reset_all.h|test support is for tests"
  "door_testing|QUENLOW_DOOR_LAYER|testing/scripted_session.h|test support is for tests"
  "pc_testing|QUENLOW_PC_LAYER|platform/testing/test_line.h|test support is for tests")
set(_layer_flags -std=c++20 -fsyntax-only -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/include
                 -I${CMAKE_BINARY_DIR}/include)
foreach(case ${_layer_cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 layer)
  list(GET case 2 header)
  list(GET case 3 refusal)
  add_test(NAME layers.refused.${name}
           COMMAND ${CMAKE_CXX_COMPILER} ${_layer_flags} -D${layer} -x c++
                   ${CMAKE_SOURCE_DIR}/${header})
  set_tests_properties(layers.refused.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${refusal}")
  add_test(NAME layers.allowed.${name}
           COMMAND ${CMAKE_CXX_COMPILER} ${_layer_flags} -x c++ ${CMAKE_SOURCE_DIR}/${header})
endforeach()
