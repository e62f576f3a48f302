# The screen of the PC model: display memory, the video BIOS's cursor, the CGA registers, and
# the text-mode console with its keyboard queue.
target_sources(quenlow_pc PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/video_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_bios.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cga_registers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_keyboard.cpp)
quenlow_test(pc_screen_test
  ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_bios_test.cpp)
