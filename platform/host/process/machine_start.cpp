#include "platform/host/process/machine_start.h"

#include "platform/pc/screen.h"

namespace quenlow::host {

void StartMachine() {
  pc::AttachCgaRegisters();
  idle::StartObservingTheMachine();
}

}  // namespace quenlow::host
