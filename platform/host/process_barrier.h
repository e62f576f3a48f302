// The barrier across the process's threads that lets the program's thread take the PC model's
// CPU without a locked instruction.
#pragma once

#include "platform/host/host_layer.h"

namespace host {

// Registers membarrier for the process and hands it to the PC model. Called once, on the
// program's thread, before any other thread starts; false when the kernel has none (every taker
// of the CPU then fences instead).
bool InstallProcessBarrier();

}  // namespace host
