/*
 * Checks the answers to software interrupts, the tick word, the idle call and the delivery of
 * bytes that come from another thread. Requests go in through a register set and answers come back
 * in it, so an unsupported service shows as unchanged registers. The reset around each test also
 * clears the replacement handler and the idle count.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock/clock.h"
#include "platform/hardware.h"
#include "platform/pc/machine.h"
#include "platform/testing/test_line.h"
#include "testing/reset_all.h"

namespace {

class SoftwareInterruptTest : public testing::Test {
 protected:
  void SetUp() override { testing_support::ResetAll(); }
  void TearDown() override { testing_support::ResetAll(); }
};

// The machine is the program thread's: a caller played from another thread (as a host line's
// thread does) reaches the door's handler on the program thread, at its next look at a port,
// and never inside a section with interrupts off.
std::thread::id handlerThread;
int handled = 0;
void RecordingHandler() {
  handlerThread = std::this_thread::get_id();
  ++handled;
  while (pc::PortIn(0x3FD) & 0x01) pc::PortIn(0x3F8);
  pc::PortOut(0x20, 0x20);
}

TEST_F(SoftwareInterruptTest, AnotherThreadsBytesReachTheHandlerOnTheProgramThread) {
  testing_support::AttachTestLine(1);
  handled = 0;
  pc::SetIntVec(0x0C, RecordingHandler);
  pc::PortOut(0x3F9, 0x01);  // received-data interrupt
  pc::PortOut(0x3FC, 0x08);  // OUT2
  pc::PortOut(0x21, static_cast<std::uint8_t>(pc::PortIn(0x21) & ~0x10));
  pc::DisableInterrupts();
  std::thread caller([] { testing_support::TestLineReceive("x"); });
  // Joining first makes the check below independent of timing: the byte has been handed over, yet
  // no handler may have run.
  caller.join();
  EXPECT_EQ(handled, 0) << "delivered on the caller's thread";
  // This access takes the line's news and so raises the request, but delivery stops at the
  // disabled flag.
  pc::PortIn(0x3FE);  // a look while interrupts are off: still held back
  EXPECT_EQ(handled, 0);
  pc::EnableInterrupts();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST_F(SoftwareInterruptTest, DosVersionIsAPlainDos) {
  pc::Registers r;
  r.ax = 0x3000;
  pc::MsDos(r);
  EXPECT_EQ(r.al(), 6);
  EXPECT_EQ(r.ah(), 22);
}

TEST_F(SoftwareInterruptTest, SetDateRejectsImpossibleDates) {
  // CX is the year, DH the month and DL the day. 021Dh is 29 February, refused for 1999 and
  // accepted for 2000, a leap year because 400 divides it; 041Fh is 31 April. 4445h is the year
  // 17477, beyond the limit of 2099.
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
  // Unlike 1600h, this call must leave all of AX alone, since a changed AL would look like support
  // for it.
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
  // AX must be loaded again: the fake answer left 1604h there, which the built-in handler would
  // not recognise.
  r.ax = 0x1600;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.al(), 0x00);
}

TEST_F(SoftwareInterruptTest, TickWordFollowsTheClockAndWraps) {
  EXPECT_EQ(pc::BiosTickWord(), 0);
  clockwork::AdvanceSeconds(10);
  EXPECT_EQ(pc::BiosTickWord(), 182);  // 18.2 a second
  // Advances by exactly 65536 ticks, about an hour, so the 16-bit word comes round to the same
  // 182. The product needs 64 bits.
  clockwork::AdvanceNs(static_cast<std::int64_t>(65536) * 54925494);
  EXPECT_EQ(pc::BiosTickWord(), 182);
}

TEST_F(SoftwareInterruptTest, HaltIdleEnablesInterruptsAndIsCounted) {
  pc::DisableInterrupts();
  // Interrupts are enabled before the wait is reported; a halt with them off could not be ended by
  // an interrupt.
  pc::HaltIdle();
  EXPECT_TRUE(pc::InterruptsEnabled());
  EXPECT_EQ(pc::HaltIdleCount(), 1);
}

}  // namespace
