#include "platform/host/process/machine_start.h"

#include "platform/pc/screen.h"

namespace host {

void StartMachine() {
  pc::AttachCgaRegisters();
  idle::StartObservingTheMachine();
}

}  // namespace host
