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
  "pc_testing|QUENLOW_PC_LAYER|platform/testing/test_line.h|test support is for tests"
  # Inside the Linux binding, from the ground up: process, line, console, log, attach, dos, nodes.
  "host_process_line|QUENLOW_HOST_PROCESS_LAYER|platform/host/line/lines.h|host/line is above"
  "host_line_console|QUENLOW_HOST_LINE_LAYER|platform/host/console/terminal.h|host/console is above"
  "host_console_log|QUENLOW_HOST_CONSOLE_LAYER|platform/host/log/call_log_hooks.h|host/log is above"
  "host_console_attach|QUENLOW_HOST_CONSOLE_LAYER|platform/host/attach/sysop_attach.h|host/attach is above"
  "host_log_attach|QUENLOW_HOST_LOG_LAYER|platform/host/attach/sysop_attach.h|host/attach is above"
  "host_line_dos|QUENLOW_HOST_LINE_LAYER|platform/host/dos/dos_files.h|host/dos is the top"
  "host_attach_dos|QUENLOW_HOST_ATTACH_LAYER|platform/host/dos/dos_path.h|host/dos is the top"
  "host_dos_nodes|QUENLOW_HOST_DOS_LAYER|platform/host/nodes/node_names.h|host/nodes is the top")
set(_layer_flags -std=c++20 -fsyntax-only -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/include
                 -I${CMAKE_BINARY_DIR}/include)
# One header compiled as a source of a layer would (with its definition; none: outside every
# layer).
function(_layer_compile test header)
  add_test(NAME ${test} COMMAND ${CMAKE_CXX_COMPILER} ${_layer_flags} ${ARGN} -x c++
                                ${CMAKE_SOURCE_DIR}/${header})
endfunction()
foreach(case ${_layer_cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 layer)
  list(GET case 2 header)
  list(GET case 3 refusal)
  _layer_compile(layers.refused.${name} ${header} -D${layer})
  set_tests_properties(layers.refused.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${refusal}")
  _layer_compile(layers.allowed.${name} ${header})
endforeach()
# ... and a folder includes the one below it: each definition with the next folder down's header.
set(_layer_downward
  "host_line_process|QUENLOW_HOST_LINE_LAYER|platform/host/process/signals.h"
  "host_console_line|QUENLOW_HOST_CONSOLE_LAYER|platform/host/line/line_setting.h"
  "host_log_console|QUENLOW_HOST_LOG_LAYER|platform/host/console/terminal.h"
  "host_attach_log|QUENLOW_HOST_ATTACH_LAYER|platform/host/log/call_log_hooks.h"
  "host_dos_attach|QUENLOW_HOST_DOS_LAYER|platform/host/attach/sysop_attach.h"
  "host_nodes_dos|QUENLOW_HOST_NODES_LAYER|platform/host/dos/dos_path.h")
foreach(case ${_layer_downward})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 layer)
  list(GET case 2 header)
  _layer_compile(layers.downward.${name} ${header} -D${layer})
endforeach()
