# The process itself: the one owner of signal handlers (the parts register their restores and what
# a hang-up or a resize means) and the start-up fault of a registration past a fixed table, idle
# waits, whole writes, the descriptors a program the door runs keeps, and whether a folder the
# door trusts can be changed by others.
quenlow_host_sources(process
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_fault.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_all.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_fds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_trust.cpp)
quenlow_test(host_process_test
  ${CMAKE_CURRENT_LIST_DIR}/signals_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_fault_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_start_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_memory_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_all_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_fds_test.cpp)
