#include "platform/pc/uart16550.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/hardware.h"
#include "platform/pc/port_bus.h"
#include "platform/testing/test_line.h"
#include "testing/reset_all.h"

namespace {

using testing_support::TestLineReceive;

constexpr std::uint16_t kBase = 0x3F8;
std::uint8_t In(int offset) {
  return pc::PortIn(static_cast<std::uint16_t>(kBase + offset));
}
void Out(int offset, std::uint8_t v) {
  pc::PortOut(static_cast<std::uint16_t>(kBase + offset), v);
}

int handled = 0;
void CountingHandler() {
  ++handled;
  while (In(pc::kUartLsr) & pc::kLsrDataReady) In(pc::kUartRbrThr);
  pc::PortOut(0x20, 0x20);
}

class UartTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    testing_support::AttachTestLine(1);
    handled = 0;
  }
  void TearDown() override { testing_support::ResetAll(); }
};

TEST_F(UartTest, PowerOnRegisters) {
  EXPECT_EQ(In(pc::kUartIer), 0x00);
  EXPECT_EQ(In(pc::kUartIirFcr), 0x01);
  EXPECT_EQ(In(pc::kUartLcr), 0x00);
  EXPECT_EQ(In(pc::kUartMcr), 0x00);
  EXPECT_EQ(In(pc::kUartLsr), 0x60);
  EXPECT_EQ(In(pc::kUartMsr) & 0xF0, 0xB0);  // DCD, DSR, CTS
}

TEST_F(UartTest, DivisorLatchSharesOffsetsZeroAndOne) {
  Out(pc::kUartIer, 0x01);
  Out(pc::kUartLcr, 0x83);
  Out(0, 0x0C);
  Out(1, 0x00);
  EXPECT_EQ(In(0), 0x0C);
  EXPECT_EQ(In(1), 0x00);
  Out(pc::kUartLcr, 0x03);
  EXPECT_EQ(In(1), 0x01);  // IER again
  EXPECT_EQ(testing_support::TestLineDivisor(), 12u);
  EXPECT_EQ(testing_support::TestLineLcr(), 0x03u);
}

TEST_F(UartTest, FifoOffHoldsOneByteFifoOnSixteen) {
  TestLineReceive("abc");
  EXPECT_EQ(testing_support::TestLineWaiting(), 2u);
  EXPECT_EQ(In(0), 'a');
  EXPECT_EQ(testing_support::TestLineWaiting(), 1u);  // the next moved up after the read
  EXPECT_EQ(In(0), 'b');
  Out(pc::kUartIirFcr, 0xC1);
  EXPECT_EQ(In(pc::kUartIirFcr) & 0xC0, 0xC0);
  TestLineReceive(std::string(20, 'x'));
  EXPECT_EQ(testing_support::TestLineWaiting(), 5u);  // 16 of 'c' and the 20 went in
}

TEST_F(UartTest, InterruptIdentificationByPriority) {
  struct {
    const char* name;
    std::uint8_t ier;
    const char* received;
    std::uint8_t fcr;
    bool modemChange;
    std::uint8_t iir;
  } cases[] = {
      {"nothing enabled", 0x00, "a", 0x00, true, 0x01},
      {"received, FIFO off", 0x01, "a", 0x00, false, 0x04},
      {"below the trigger: time-out", 0x01, "abc", 0xC1, false, 0xCC},
      {"at the trigger", 0x01, "abcd", 0x41, false, 0xC4},
      {"received before THRE", 0x03, "a", 0x00, false, 0x04},
      {"THRE", 0x02, "", 0x00, false, 0x02},
      {"modem status", 0x08, "", 0x00, true, 0x00},
      {"THRE before modem status", 0x0A, "", 0x00, true, 0x02},
      {"no cause", 0x0D, "", 0x00, false, 0x01},
  };
  for (const auto& c : cases) {
    testing_support::ResetAll();
    testing_support::AttachTestLine(1);
    Out(pc::kUartIirFcr, c.fcr);
    Out(pc::kUartIer, c.ier);
    TestLineReceive(c.received);
    if (c.modemChange) testing_support::TestLineSetCts(false);
    EXPECT_EQ(In(pc::kUartIirFcr), c.iir) << c.name;
  }
}

TEST_F(UartTest, ThreInterruptIsClearedByReadingIir) {
  Out(pc::kUartIer, 0x02);
  EXPECT_EQ(In(pc::kUartIirFcr), 0x02);
  EXPECT_EQ(In(pc::kUartIirFcr), 0x01);
  Out(0, 'x');
  EXPECT_EQ(In(pc::kUartIirFcr), 0x02);
}

TEST_F(UartTest, ModemStatusDeltasAreClearedByReading) {
  testing_support::TestLineSetCarrier(false);
  EXPECT_EQ(In(pc::kUartMsr), 0x38);  // DDCD, DCD off
  EXPECT_EQ(In(pc::kUartMsr), 0x30);
  testing_support::TestLineSetCts(false);
  testing_support::TestLineSetCarrier(true);
  EXPECT_EQ(In(pc::kUartMsr), 0xA9);
}

TEST_F(UartTest, IrqReachesTheHandlerOnlyWithOut2AndUnmasked) {
  pc::SetIntVec(0x0C, CountingHandler);
  Out(pc::kUartIer, 0x01);
  TestLineReceive("1");
  EXPECT_EQ(handled, 0);  // OUT2 off, IRQ 4 masked
  Out(pc::kUartMcr, 0x08);
  EXPECT_EQ(handled, 0);  // still masked
  pc::PortOut(0x21, 0xEB);
  EXPECT_EQ(handled, 1);  // the waiting byte comes through as soon as it may
  TestLineReceive("2");
  EXPECT_EQ(handled, 2);
  Out(pc::kUartMcr, 0x00);
  TestLineReceive("3");
  EXPECT_EQ(handled, 2);
}

TEST_F(UartTest, LoopbackReturnsModemControlAsModemStatus) {
  Out(pc::kUartMcr, 0x10 | 0x01);
  EXPECT_EQ(In(pc::kUartMsr) & 0xF0, 0x20);  // DTR -> DSR
  Out(0, 'q');
  EXPECT_EQ(testing_support::TestLineTakeSent(), "");  // nothing reaches the line
}

TEST_F(UartTest, ScratchRegister) {
  Out(pc::kUartScr, 0x5A);
  EXPECT_EQ(In(pc::kUartScr), 0x5A);
}

// The sender's status reads and its byte, and the handler's reads of received bytes, take a short
// way when nothing else is to be done; with the access log on every access takes the whole way.
// Both must see the card the same way in every state.
std::uint8_t LockedIn(int offset) {
  pc::SetAccessLog(true);
  std::uint8_t v = In(offset);
  pc::SetAccessLog(false);
  return v;
}

TEST_F(UartTest, ShortWayReadsAgreeWithTheWholeWayInEveryState) {
  struct State {
    const char* name;
    void (*enter)();
  };
  const State states[] = {
      {"power-on", [] {}},
      {"DTR RTS OUT2", [] { Out(pc::kUartMcr, 0x0B); }},
      {"a byte received", [] { TestLineReceive("a"); }},
      {"FIFO on, bytes received",
       [] {
         Out(pc::kUartIirFcr, 0xC1);
         TestLineReceive("abc");
       }},
      {"CTS off, delta read",
       [] {
         testing_support::TestLineSetCts(false);
         In(pc::kUartMsr);
       }},
      {"carrier off, delta not read", [] { testing_support::TestLineSetCarrier(false); }},
      {"loopback", [] { Out(pc::kUartMcr, 0x1F); }},
      {"divisor latch open", [] { Out(pc::kUartLcr, 0x83); }},
      {"THRE interrupt on", [] { Out(pc::kUartIer, 0x02); }},
  };
  for (const State& st : states) {
    SCOPED_TRACE(st.name);
    for (int offset : {pc::kUartMcr, pc::kUartLsr, pc::kUartMsr, pc::kUartRbrThr}) {
      // Two reads from the same state on each way: whatever the first one cleared or took is
      // cleared or taken on both.
      auto twoReads = [&](std::uint8_t (*read)(int)) {
        SetUp();
        st.enter();
        std::uint8_t first = read(offset);
        return std::make_pair(first, read(offset));
      };
      EXPECT_EQ(twoReads(In), twoReads(LockedIn)) << "offset " << offset;
    }
  }
}

TEST_F(UartTest, ShortWayByteAndUnchangedModemControlActAsTheWholeWay) {
  Out(pc::kUartMcr, 0x0B);
  Out(pc::kUartMcr, 0x0B);  // unchanged: nothing happens
  EXPECT_EQ(testing_support::TestLineMcr(), 0x0Bu);
  Out(0, 'x');
  pc::SetAccessLog(true);
  Out(0, 'y');
  pc::SetAccessLog(false);
  EXPECT_EQ(testing_support::TestLineTakeSent(), "xy");
  // With the THRE interrupt on, the byte's write still ends the waiting THRE interrupt.
  Out(pc::kUartIer, 0x02);
  EXPECT_EQ(In(pc::kUartIirFcr), 0x02);
  EXPECT_EQ(In(pc::kUartIirFcr), 0x01);
  Out(0, 'z');
  EXPECT_EQ(In(pc::kUartIirFcr), 0x02);
  EXPECT_EQ(testing_support::TestLineTakeSent(), "z");
}

TEST_F(UartTest, DetachedCardReadsFF) {
  testing_support::DetachTestLines();
  EXPECT_EQ(In(pc::kUartLsr), 0xFF);
}

}  // namespace

// A line whose room the test sets, as a host line's output ring has it: the card asks for room
// only once what the line granted is used, and asks again while none was granted, so THRE and
// CTS come back as soon as the line has room again, with no news from the line.
struct RoomLine {
  int room = 0;
  int asked = 0;
  std::string sent;
};
RoomLine roomLine;

void AttachRoomLine() {
  roomLine = RoomLine{};
  pc::UartLine hooks;
  hooks.context = &roomLine;
  hooks.transmit = [](void* c, std::uint8_t b) {
    auto& l = *static_cast<RoomLine*>(c);
    l.sent.push_back(static_cast<char>(b));
    if (l.room > 0) --l.room;
  };
  hooks.transmitRoom = [](void* c) {
    auto& l = *static_cast<RoomLine*>(c);
    ++l.asked;
    return l.room;
  };
  hooks.modemLines = [](void* c) {
    auto& l = *static_cast<RoomLine*>(c);
    return static_cast<std::uint8_t>(pc::kMsrDsr | pc::kMsrDcd | (l.room > 0 ? pc::kMsrCts : 0));
  };
  pc::DetachUartLine(1);
  pc::AttachUartLine(1, hooks);
}

TEST_F(UartTest, RoomIsAskedForOnlyWhenWhatTheLineGrantedIsUsed) {
  AttachRoomLine();
  roomLine.room = 3;
  for (char c : std::string("abc")) {
    EXPECT_TRUE(In(pc::kUartLsr) & pc::kLsrThre);
    EXPECT_TRUE(In(pc::kUartMsr) & pc::kMsrCts);
    Out(pc::kUartRbrThr, static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(roomLine.sent, "abc");
  EXPECT_EQ(roomLine.asked, 1);  // once for the three bytes
  // The room is used: THRE and CTS are off, and each look asks the line again.
  EXPECT_FALSE(In(pc::kUartLsr) & pc::kLsrThre);
  EXPECT_FALSE(In(pc::kUartLsr) & pc::kLsrThre);
  EXPECT_FALSE(In(pc::kUartMsr) & pc::kMsrCts);
  EXPECT_EQ(roomLine.asked, 3);
  // The line drained: the next look finds room again, and CTS follows it.
  roomLine.room = 1;
  EXPECT_TRUE(In(pc::kUartLsr) & pc::kLsrThre);
  EXPECT_TRUE(In(pc::kUartMsr) & pc::kMsrCts);
  EXPECT_EQ(In(pc::kUartMsr) & 0x01,
            0);  // the change of CTS was reported once, with the read above
}
