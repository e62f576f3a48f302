# Process set-up: the one owner of signal handlers (the parts register their restores and what a
# hang-up or a resize means) and the start-up fault of a registration past a fixed table.
target_sources(quenlow_host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_fault.cpp)
quenlow_test(host_process_test
  ${CMAKE_CURRENT_LIST_DIR}/signals_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_fault_test.cpp)
