# The caller's lines: serial devices, inherited sockets, standard I/O, listening and connecting
# telnet sockets behind the PC model's UARTs.
target_sources(quenlow_host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/line_setting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_telnet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_all.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_open.cpp)
quenlow_test(host_lines_test
  ${CMAKE_CURRENT_LIST_DIR}/line_setting_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_charset_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_telnet_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_socket_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_device_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_all_test.cpp)
target_link_libraries(host_lines_test PRIVATE util)  # openpty
target_compile_definitions(host_lines_test PRIVATE QUENLOW_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
