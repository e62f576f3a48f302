# The process itself: signal handlers, idle waits, whole writes, the descriptors a program the
# door runs keeps, and whether a folder the door trusts can be changed by others.
target_sources(quenlow_host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_all.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_fds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_trust.cpp)
quenlow_test(host_process_test
  ${CMAKE_CURRENT_LIST_DIR}/signals_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_all_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_fds_test.cpp)
