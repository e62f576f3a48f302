# What the sysop gets around a call: the call log, the start-up reports of a headless door, and
# the caller's line a drop file hands over as a descriptor.
target_sources(quenlow_host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/call_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inherited_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inherited_descriptors.cpp)
quenlow_test(host_sysop_test ${CMAKE_CURRENT_LIST_DIR}/call_log_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inherited_descriptors_test.cpp)
target_link_libraries(host_sysop_test PRIVATE util)  # openpty
