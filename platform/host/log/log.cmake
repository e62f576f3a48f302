# What the sysop gets around a call: the call log and the start-up reports of a headless door.
quenlow_host_sources(log
  ${CMAKE_CURRENT_LIST_DIR}/call_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_file_open.cpp)
quenlow_test(host_sysop_test ${CMAKE_CURRENT_LIST_DIR}/call_log_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_file_open_test.cpp)
