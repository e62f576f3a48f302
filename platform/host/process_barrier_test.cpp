#include "platform/host/process_barrier.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/hardware.h"
#include "platform/pc/process_barrier.h"

namespace {

// The program's thread takes the CPU without a locked instruction once the barrier is in; the
// CPU must still exclude every other taker. A count kept without atomics inside the CPU comes
// out whole only if no two takers ever overlap.
TEST(ProcessBarrierTest, TheCpuExcludesOtherThreadsWithTheBarrierIn) {
  EXPECT_FALSE(pc::SetProcessBarrier([] {}));  // in since start-up; too late to change now
  constexpr int kRounds = 20000;
  long count = 0;
  auto bump = [&count] {
    for (int i = 0; i < kRounds; ++i) {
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
  EXPECT_EQ(count, 3L * kRounds);
}

}  // namespace
