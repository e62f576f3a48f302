# The caller's character set: code page 437 to UTF-8 and back, and the terminal's answer that
# DOOR_CHARSET=auto asks for.
target_sources(quenlow_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/line_charset.cpp)
quenlow_test(host_charset_test ${CMAKE_CURRENT_LIST_DIR}/line_charset_test.cpp)
