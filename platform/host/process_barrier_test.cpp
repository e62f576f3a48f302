#include "platform/host/process_barrier.h"

#include <gtest/gtest.h>

#include "platform/pc/process_barrier.h"
#include "platform/testing/cpu_exclusion.h"

namespace {

// The program's thread takes the CPU without a locked instruction once the barrier is in; the
// CPU must still exclude every other taker.
TEST(ProcessBarrierTest, TheCpuExcludesOtherThreadsWithTheBarrierIn) {
  EXPECT_FALSE(pc::SetProcessBarrier([] {}));  // in since start-up; too late to change now
  EXPECT_EQ(testing_support::CountUnderTheCpu(20000), 3L * 20000);
}

}  // namespace
