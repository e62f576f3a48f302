#include <gtest/gtest.h>

#include <thread>

#include "platform/clock/clock.h"
#include "platform/hardware.h"
#include "platform/pc/machine.h"
#include "testing/reset_all.h"

namespace {

class SoftwareInterruptTest : public testing::Test {
 protected:
  void SetUp() override { testing_support::ResetAll(); }
  void TearDown() override { testing_support::ResetAll(); }
};

// Interrupts off is the CPU held: whichever threads take it, never two at once. A count kept
// without atomics inside it comes out whole only if no two takers ever overlap.
TEST_F(SoftwareInterruptTest, InterruptsOffExcludeEveryOtherThread) {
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

TEST_F(SoftwareInterruptTest, DosVersionIsAPlainDos) {
  pc::Registers r;
  r.ax = 0x3000;
  pc::MsDos(r);
  EXPECT_EQ(r.al(), 6);
  EXPECT_EQ(r.ah(), 22);
}

TEST_F(SoftwareInterruptTest, SetDateRejectsImpossibleDates) {
  struct {
    std::uint16_t cx, dx;
    std::uint8_t al;
  } cases[] = {{0x4445, 0x5351, 0xFF},  // the DESQview probe
               {1979, 0x0101, 0xFF},   {2100, 0x0101, 0xFF}, {1999, 0x0D01, 0xFF},
               {1999, 0x0100, 0xFF},   {1999, 0x021D, 0xFF}, {2000, 0x021D, 0x00},
               {2024, 0x0C1F, 0x00},   {2023, 0x041F, 0xFF}};
  for (const auto& c : cases) {
    pc::Registers r;
    r.ax = 0x2B00;
    r.cx = c.cx;
    r.dx = c.dx;
    pc::MsDos(r);
    EXPECT_EQ(r.al(), c.al) << c.cx << " " << c.dx;
  }
}

TEST_F(SoftwareInterruptTest, NoWindowsAndNoDesqview) {
  pc::Registers r;
  r.ax = 0x1600;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.al(), 0x00);
  r.ax = 0x1000;
  pc::Intr(0x15, r);
  EXPECT_EQ(r.ax, 0x1000);
  r.ax = 0x1680;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.ax, 0x1680);
}

void AnswerAsWindows(std::uint8_t n, pc::Registers& r) {
  if (n == 0x2F && r.ax == 0x1600) r.set_al(0x04);
}

TEST_F(SoftwareInterruptTest, TestHandlerAnswersInsteadAndCanBeRemoved) {
  pc::SetSoftwareInterruptForTest(AnswerAsWindows);
  pc::Registers r;
  r.ax = 0x1600;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.al(), 0x04);
  pc::SetSoftwareInterruptForTest(nullptr);
  r.ax = 0x1600;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.al(), 0x00);
}

TEST_F(SoftwareInterruptTest, TickWordFollowsTheClockAndWraps) {
  EXPECT_EQ(pc::BiosTickWord(), 0);
  clockwork::AdvanceSeconds(10);
  EXPECT_EQ(pc::BiosTickWord(), 182);  // 18.2 a second
  clockwork::AdvanceNs(static_cast<std::int64_t>(65536) * 54925494);
  EXPECT_EQ(pc::BiosTickWord(), 182);
}

TEST_F(SoftwareInterruptTest, HaltIdleEnablesInterruptsAndIsCounted) {
  pc::DisableInterrupts();
  pc::HaltIdle();
  EXPECT_TRUE(pc::InterruptsEnabled());
  EXPECT_EQ(pc::HaltIdleCount(), 1);
}

}  // namespace
