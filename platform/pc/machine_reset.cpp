// Power-on state of the whole machine model, for tests.
#include "platform/pc/machine.h"
#include "platform/pc/machine_internal.h"
#include "platform/pc/port_bus.h"

namespace quenlow::pc {
namespace detail {
void ResetSoftwareInterrupts();
}

void ResetMachineForTest() {
  using namespace detail;
  EnableInterrupts();  // interrupts back on if a test left them off
  UartReset();
  PicReset();
  InterruptsReset();
  ResetSoftwareInterrupts();
  SetAccessLog(false);
}

}  // namespace quenlow::pc
