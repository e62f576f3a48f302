// How the host lets the program's own thread take the model's CPU (interrupts off, for every
// byte the door sends) without a locked instruction: the rare other takers, a line's thread
// delivering an interrupt, run a barrier across the process's threads instead.
#pragma once

#include "platform/pc/pc_layer.h"

namespace pc {

// The barrier (on Linux, membarrier): once it returns, every other thread of the process has
// passed a full memory barrier. Installed by the program's thread before any thread has taken
// the CPU; false, and nothing changes, after that. Without one, every taker fences.
bool SetProcessBarrier(void (*barrier)());

}  // namespace pc
