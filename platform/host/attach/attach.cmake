# The attach socket: an attached sysop's program sees the same frames and types through the same
# key decoder as a local terminal.
quenlow_host_sources(attach
  ${CMAKE_CURRENT_LIST_DIR}/attach_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attach_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysop_attach.cpp)
quenlow_test(host_attach_test ${CMAKE_CURRENT_LIST_DIR}/attach_protocol_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysop_attach_test.cpp)
