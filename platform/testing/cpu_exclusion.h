// Interrupts off is the PC model's CPU held. A count kept without atomics while holding it,
// from this thread and two others at once, comes out whole only if no two takers ever overlap.
#pragma once

#include <thread>

#include "platform/hardware.h"

namespace testing_support {

inline long CountUnderTheCpu(int rounds) {
  long count = 0;
  auto bump = [&count, rounds] {
    for (int i = 0; i < rounds; ++i) {
      pc::DisableInterrupts();
      long seen = count;
      std::this_thread::yield();  // a window for another taker, if the CPU let one in
      count = seen + 1;
      pc::EnableInterrupts();
    }
  };
  std::thread a(bump), b(bump);
  bump();
  a.join();
  b.join();
  return count;
}

}  // namespace testing_support
