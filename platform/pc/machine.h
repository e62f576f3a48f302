// The PC model as a whole: putting it back to its state at power-on for tests, and what tests
// observe of the processor.
#pragma once

#include "platform/pc/pc_layer.h"

namespace quenlow::pc {

// Back to power-on: the machine's own bus devices (UARTs, 8259 pair) reset and every UART card
// removed, which cuts off any line behind it (testing_support::ResetAll also forgets the test
// lines), every vector empty, the interrupt flag on, no test software interrupt, the access log
// off. Devices attached with AttachPorts (the screen's) stay on the bus.
void ResetMachineForTest();

// Port accesses that took the whole way through the bus since start (the rest took the short
// way), for the check that both ways agree.
long WholeWayAccessesForTest();

// How often HaltIdle ran (the OS/2 idle sequence), for tests.
int HaltIdleCount();

}  // namespace quenlow::pc
namespace pc = quenlow::pc;
