# The machine: I/O port bus, 16550 UARTs, 8259 pair, interrupt flag and vectors, BIOS ticks,
# software interrupts.
target_sources(quenlow_pc PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/idle_observer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/port_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pic8259.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uart16550.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interrupts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/software_interrupts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bios_ticks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_reset.cpp)
quenlow_test(pc_machine_test
  ${CMAKE_CURRENT_LIST_DIR}/port_bus_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uart16550_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pic8259_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/software_interrupts_test.cpp)
quenlow_test(pc_uart_ways_test ${CMAKE_CURRENT_LIST_DIR}/uart_ways_test.cpp
             ${CMAKE_SOURCE_DIR}/platform/testing/uart_ways.cpp)
