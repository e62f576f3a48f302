# The DOS services: files by DOS paths, text files, programs run, files shared by every node.
quenlow_host_sources(dos
  ${CMAKE_CURRENT_LIST_DIR}/dos_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_shared.cpp)
quenlow_test(platform_dos_test
  ${CMAKE_CURRENT_LIST_DIR}/dos_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_path_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_program_test.cpp)
# Files shared by every node, under record locks (real files, a second process).
quenlow_test(platform_dos_shared_test ${CMAKE_CURRENT_LIST_DIR}/dos_shared_test.cpp)
