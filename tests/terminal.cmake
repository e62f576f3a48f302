# The sysop's terminal in a real terminal: a small program built from the renderer, run inside
# tmux (on a private socket) by the tests, which compare what tmux shows and the keys decoded.
add_executable(screen_demo ${CMAKE_CURRENT_LIST_DIR}/screen_demo.cpp)
target_link_libraries(screen_demo PRIVATE quenlow_lib)
quenlow_test(terminal_tmux_test ${CMAKE_CURRENT_LIST_DIR}/terminal_tmux_test.cpp)
target_compile_definitions(terminal_tmux_test PRIVATE
                           QUENLOW_SCREEN_DEMO="$<TARGET_FILE:screen_demo>")
add_dependencies(terminal_tmux_test screen_demo)
