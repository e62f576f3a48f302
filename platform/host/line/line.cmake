# The caller's lines: serial devices, inherited sockets, standard I/O, listening and connecting
# telnet sockets behind the PC model's UARTs; the descriptors the door was started with and the
# caller's line a drop file hands over as one.
quenlow_host_sources(line
  ${CMAKE_CURRENT_LIST_DIR}/line_setting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_telnet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_handover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inherited_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inherited_descriptors.cpp)
quenlow_test(host_lines_test
  ${CMAKE_CURRENT_LIST_DIR}/line_setting_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_charset_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_telnet_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_socket_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_device_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inherited_descriptors_test.cpp)
target_link_libraries(host_lines_test PRIVATE util)  # openpty
# A program on the caller's line: the line handed over and taken back.
quenlow_test(host_handover_test ${CMAKE_CURRENT_LIST_DIR}/line_handover_test.cpp)
target_compile_definitions(host_lines_test PRIVATE QUENLOW_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
# The caller's character set: code page 437 to UTF-8 and back (the glyphs, which the sysop's
# terminal and the call log draw too), and the terminal's answer that DOOR_CHARSET=auto asks for.
quenlow_host_sources(line ${CMAKE_CURRENT_LIST_DIR}/cp437_glyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_charset.cpp)
quenlow_test(host_charset_test ${CMAKE_CURRENT_LIST_DIR}/cp437_glyphs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_charset_test.cpp)
