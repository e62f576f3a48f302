# The sysop's terminal: the frame renderer, the key decoder, the view the frames are drawn on, and
# the terminal itself (raw mode, drawing, keys, restore on every end).
quenlow_host_sources(console
  ${CMAKE_CURRENT_LIST_DIR}/terminal_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp)
quenlow_test(host_terminal_test
  ${CMAKE_CURRENT_LIST_DIR}/terminal_render_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_keys_test.cpp)
