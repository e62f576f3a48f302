# The machine's clock (real, or the tests' manual one): read by the PC model and the host alike.
target_sources(quenlow_clock PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/real_clock.cpp)
target_sources(quenlow_host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/idle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_shared.cpp)
quenlow_test(platform_dos_test
  ${CMAKE_CURRENT_LIST_DIR}/dos_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_path_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_program_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle_test.cpp)
# Files shared by every node, under record locks (real files, a second process).
quenlow_test(platform_dos_shared_test ${CMAKE_CURRENT_LIST_DIR}/dos_shared_test.cpp)
