/*
 * Checks the serial driver in both directions against a simulated UART on COM1. Incoming bytes go
 * from TestLineReceive through the interrupt handler into the ring, and ReadAll takes them out;
 * bytes given to ComSendChar are collected with TestLineTakeSent. The driver and the door settings
 * are global state, so the fixture resets them around each test and opens the port anew. Tests of
 * register order switch the bus log on after that, which keeps the opening accesses out of it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/hardware.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/uart16550.h"
#include "platform/testing/bus_log.h"
#include "platform/testing/test_line.h"
#include "testing/reset_all.h"

namespace {

using testing::ElementsAre;
using testing_support::TakeBusLog;
using testing_support::TestLineReceive;
using testing_support::TestLineTakeSent;

class ComRingTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    testing_support::AttachTestLine(1);
    ComOpen(1);
    ComSetup(38400, 8, 0, 1);
  }
  void TearDown() override { testing_support::ResetAll(); }

  // Asks ComCharReady before each read, because ComReadChar gives FFh for an empty ring and a
  // received FFh looks the same.
  static std::string ReadAll() {
    std::string s;
    while (ComCharReady()) s.push_back(static_cast<char>(ComReadChar()));
    return s;
  }
};

TEST_F(ComRingTest, ReceivedBytesArriveInOrder) {
  TestLineReceive("hello, world");
  EXPECT_EQ(ReadAll(), "hello, world");
  EXPECT_FALSE(ComCharReady());
}

TEST_F(ComRingTest, MoreThanTheFifoFollowsAsTheHandlerDrainsIt) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  TestLineReceive(text);
  EXPECT_EQ(testing_support::TestLineWaiting(), 0u);
  EXPECT_EQ(ReadAll(), text);
}

TEST_F(ComRingTest, XoffEndsThePassAndTheNextByteWaitsForTheNextInterrupt) {
  // Interrupts off: the bytes wait in the UART and the handler is run by hand for one pass.
  pc::DisableInterrupts();
  TestLineReceive("\x41\x13\x42");
  ComInterrupt();
  EXPECT_EQ(door.xoffReceived.load(), 1);
  EXPECT_EQ(pc::PortIn(0x3FD) & 0x01, 0x01);  // 42h still in the UART
  EXPECT_EQ(ComReadChar(), 0x41);
  EXPECT_FALSE(ComCharReady());
  pc::EnableInterrupts();  // the pending interrupt runs the handler again
  EXPECT_EQ(door.xoffReceived.load(), 0);
  EXPECT_EQ(ReadAll(), "\x42");
}

TEST_F(ComRingTest, XonClearsXoffAndNeitherIsStored) {
  TestLineReceive("\x13");
  EXPECT_EQ(door.xoffReceived.load(), 1);
  TestLineReceive("\x11");
  EXPECT_EQ(door.xoffReceived.load(), 0);
  EXPECT_FALSE(ComCharReady());
}

TEST_F(ComRingTest, WithoutXonXoffHandlingBothAreStoredAndClearTheFlag) {
  door.xonXoffFlow = 0;
  door.xoffReceived = 1;
  TestLineReceive("\x13\x11z");
  EXPECT_EQ(door.xoffReceived.load(), 0);
  EXPECT_EQ(ReadAll(), "\x13\x11z");
}

TEST_F(ComRingTest, AnyStoredByteClearsXoff) {
  TestLineReceive("\x13");
  TestLineReceive("q");
  EXPECT_EQ(door.xoffReceived.load(), 0);
  EXPECT_EQ(ReadAll(), "q");
}

TEST_F(ComRingTest, FfIsToldFromAnEmptyRingByCharReady) {
  EXPECT_EQ(ComReadChar(), 0xFF);
  EXPECT_FALSE(ComCharReady());
  TestLineReceive("\xFF");
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(ComReadChar(), 0xFF);
  EXPECT_FALSE(ComCharReady());
}

TEST_F(ComRingTest, IndicesWrapFrom1023ToZeroForHandlerAndReader) {
  // Starting from index 0, the rounds end at 700, 1400 - 1024 = 376 and 1076 - 1024 = 52, so the
  // second and third each cross the end.
  for (int round = 0; round < 3; ++round) {
    std::string chunk(700, static_cast<char>('0' + round));
    TestLineReceive(chunk);
    EXPECT_EQ(ReadAll(), chunk) << round;
  }
  // 2100 bytes went through a 1024-byte ring.
}

TEST_F(ComRingTest, AFullRingDropsTheNewestAndKeepsTheUnread) {
  door.xonXoffFlow = 0;  // every byte value is stored
  std::string fill;
  // 1023 is the most the ring holds: one more byte would make the two indices equal, which means
  // empty. The pattern repeats every 251 bytes, out of step with the ring's size, so a shifted or
  // overwritten byte shows.
  for (int i = 0; i < 1023; ++i) fill.push_back(static_cast<char>(i % 251));
  TestLineReceive(fill);
  TestLineReceive("LOST");
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(ReadAll(), fill);
  // Had LOST stayed in the UART, it would come out ahead of these bytes now that the ring has
  // room.
  TestLineReceive("next");
  EXPECT_EQ(ReadAll(), "next");
}

TEST_F(ComRingTest, InterruptOnTheSecondControllerAcknowledgesBothInOrder) {
  // The fixture opened the port on an interrupt of the first controller, so it is reset and opened
  // again on IRQ 10. That one reaches the processor through both controllers, and each needs its
  // EOI.
  testing_support::ResetAll();
  testing_support::AttachTestLine(1);
  pc::SetUartIrq(1, 10);
  door.irqOverride = 10;
  ComOpen(1);
  pc::SetAccessLog(true);
  TestLineReceive("A");
  EXPECT_THAT(TakeBusLog(),
              ElementsAre("in 3FA=CC", "in 3F8=41", "in 3FD=60", "out 0A0=20", "out 020=20"));
  EXPECT_EQ(ReadAll(), "A");
  TestLineReceive("B");  // both controllers took the EOI, so the next one comes through
  EXPECT_EQ(ReadAll(), "B");
}

TEST_F(ComRingTest, InterruptOnTheFirstControllerAcknowledgesOnlyIt) {
  pc::SetAccessLog(true);
  TestLineReceive("A");
  // CCh & 07h = 04h names received data as the source; 60h has bit 0 clear, so the handler stops
  // after one byte.
  EXPECT_THAT(TakeBusLog(), ElementsAre("in 3FA=CC", "in 3F8=41", "in 3FD=60", "out 020=20"));
}

TEST_F(ComRingTest, AfterCloseNothingMoreIsReceived) {
  ComClose();
  TestLineReceive("late");
  EXPECT_FALSE(ComCharReady());
}

TEST_F(ComRingTest, SendWritesThrAfterFlowChecks) {
  // The status values let the byte through at once: B0h includes CTS (10h) and 60h includes THRE
  // (20h), so each is read once.
  pc::SetAccessLog(true);
  ComSendChar('Z');
  auto log = TakeBusLog();
  // Every byte: MCR with DTR, RTS, OUT2; CTS; THRE; then THR with interrupts off.
  EXPECT_THAT(log, ElementsAre("in 3FC=0B", "out 3FC=0B", "in 3FE=B0", "in 3FD=60", "cli",
                               "out 3F8=5A", "sti"));
  EXPECT_EQ(TestLineTakeSent(), "Z");
}

TEST_F(ComRingTest, SendRaisesDtrRtsOut2BeforeEveryByte) {
  pc::PortOut(0x3FC, 0x00);
  ComSendChar('a');
  EXPECT_EQ(pc::PortIn(0x3FC), 0x0B);
}

TEST_F(ComRingTest, WithoutCtsEachByteGivesUpAfter2160TickChanges) {
  testing_support::TestLineSetCts(false);
  // Each read of the clock moves it on by a tenth of a tick.
  constexpr std::int64_t kTickNs = 54925494;
  // The wait then runs on clock reads, some 21600 of them, instead of about two real minutes (2160
  // x 54.9 ms = 118.6 s).
  clockwork::SetAutoAdvanceNs(kTickNs / 10);
  // The second attempt shows that the wait starts afresh for each byte. One tick either way allows
  // for starting partway through a tick.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint32_t start = clockwork::TickCount();
    ComSendChar('x');
    std::uint32_t waited = clockwork::TickCount() - start;
    EXPECT_GE(waited, 2159u) << attempt;
    EXPECT_LE(waited, 2161u) << attempt;
  }
  clockwork::SetAutoAdvanceNs(0);
  EXPECT_EQ(TestLineTakeSent(), "");
  testing_support::TestLineSetCts(true);
  ComSendChar('y');
  EXPECT_EQ(TestLineTakeSent(), "y");
}

TEST_F(ComRingTest, WithCtsFlowOffCtsIsNotAsked) {
  door.ctsFlow = 0;
  testing_support::TestLineSetCts(false);
  ComSendChar('c');
  EXPECT_EQ(TestLineTakeSent(), "c");
}

TEST_F(ComRingTest, XoffHoldsSendingUntilTheCallerSendsAByte) {
  TestLineReceive("\x13");
  std::atomic<bool> sent{false};
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(sent.load());
    TestLineReceive("k");
  });
  // Blocks here until k arrives and clears the flag, which is why the caller runs on a second
  // thread.
  ComSendChar('s');
  sent = true;
  caller.join();
  EXPECT_EQ(TestLineTakeSent(), "s");
  EXPECT_EQ(ReadAll(), "k");
}

TEST_F(ComRingTest, XoffWaitEndsWhenCarrierDropsAndTheByteIsSent) {
  TestLineReceive("\x13");
  std::thread caller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    testing_support::TestLineSetCarrier(false);
  });
  ComSendChar('s');
  caller.join();
  EXPECT_EQ(TestLineTakeSent(), "s");
  EXPECT_EQ(door.xoffReceived.load(), 1);
}

TEST_F(ComRingTest, XoffIsIgnoredWithoutXonXoffFlow) {
  door.xoffReceived = 1;
  door.xonXoffFlow = 0;
  ComSendChar('n');
  EXPECT_EQ(TestLineTakeSent(), "n");
}

TEST_F(ComRingTest, ClosedPortDropsBytesAtOnceAndTouchesNoPort) {
  ComClose();
  pc::SetAccessLog(true);
  // With CTS low an open port would wait out 2160 ticks; the empty log shows that CTS is not even
  // read.
  testing_support::TestLineSetCts(false);
  ComSendChar('d');
  EXPECT_TRUE(TakeBusLog().empty());
  EXPECT_EQ(TestLineTakeSent(), "");
}

TEST_F(ComRingTest, EveryByteValueGoesBothWays) {
  // Otherwise 11h and 13h would be taken as flow control and never reach the ring.
  door.xonXoffFlow = 0;
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  TestLineReceive(all);
  EXPECT_EQ(ReadAll(), all);
  for (unsigned char b : all) ComSendChar(b);
  EXPECT_EQ(TestLineTakeSent(), all);
}

}  // namespace
