/*
 * Runs the port control functions against a test UART attached to one COM port and checks the
 * sequence of port, vector and interrupt-flag accesses they make. A test switches the access log
 * on just before the call it studies and takes the log afterwards, which keeps the set-up accesses
 * out of the expected list. Entries give port and value in hex, with cli and sti for the interrupt
 * flag.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/hardware.h"
#include "platform/pc/port_bus.h"
#include "platform/testing/bus_log.h"
#include "platform/testing/test_line.h"
#include "testing/reset_all.h"

namespace {

using testing::ElementsAre;
using testing_support::TakeBusLog;

// Only its address is compared: it marks a vector that was in use before ComOpen took it.
void SomeoneElsesHandler() {}

class ComPortTest : public testing::Test {
 protected:
  void SetUp() override { testing_support::ResetAll(); }
  void TearDown() override { testing_support::ResetAll(); }
};

TEST_F(ComPortTest, OpenOfPortZeroTouchesNothingAndSetupDoesNothing) {
  testing_support::AttachTestLine(1);
  pc::SetAccessLog(true);
  // Port 0 is refused before any register is read, and portOpen stays 0, which makes setup,
  // sending and closing return at once.
  ComOpen(0);
  ComSetup(2400, 8, 0, 1);
  ComSendChar('x');
  EXPECT_TRUE(ComCarrier());  // nothing to lose on a local run
  EXPECT_FALSE(ComCharReady());
  EXPECT_EQ(ComReadChar(), 0xFF);
  ComClose();
  EXPECT_EQ(door.portOpen, 0);
  EXPECT_TRUE(TakeBusLog().empty());
  EXPECT_EQ(testing_support::TestLineTakeSent(), "");
}

TEST_F(ComPortTest, APortIsPresentWhereACardAnswers) {
  testing_support::AttachTestLine(2);
  // -1, 0 and 5 fail the range check; 1, 3 and 4 read FFh as line status because the only card is
  // on port 2.
  for (int port : {-1, 0, 1, 3, 4, 5})
    EXPECT_FALSE(ComPortPresent(static_cast<std::int16_t>(port)));
  EXPECT_TRUE(ComPortPresent(2));
  EXPECT_EQ(door.portOpen, 0);  // looked at, not opened
}

TEST_F(ComPortTest, OpenOutsideOneToFourIsIgnored) {
  pc::SetAccessLog(true);
  for (int port : {-1, 5, 100}) {
    ComOpen(static_cast<std::int16_t>(port));
    EXPECT_EQ(door.portOpen, 0) << port;
  }
  EXPECT_TRUE(TakeBusLog().empty());
}

TEST_F(ComPortTest, OpenOfCom1ProgramsUartAndControllerInOrder) {
  testing_support::AttachTestLine(1);
  pc::SetIntVec(0x0C, SomeoneElsesHandler);
  pc::SetAccessLog(true);
  ComOpen(1);
  // Stale input is read away first. The vector is in place before the interrupt line is unmasked,
  // all between cli and sti. MCR becomes 08 + 02 + 01 = 0B, and FB & ~10 = EB opens IRQ 4 while
  // keeping the other mask bits. C1 turns the FIFO on with trigger level 14.
  EXPECT_THAT(TakeBusLog(),
              ElementsAre("in 3F8=00", "in 3FA=01", "cli", "vec 0C", "in 3FC=00", "out 3FC=0B",
                          "out 3F9=01", "in 021=FB", "out 021=EB", "sti", "out 3FA=C1"));
  EXPECT_EQ(door.portOpen, 1);
  EXPECT_EQ(door.irqOnSlave, 0);
  EXPECT_EQ(pc::GetIntVec(0x0C), &ComInterrupt);
}

// A port choice and what ComOpen must make of it; irqOverride 0 takes vector and mask from the
// port's table entry.
struct PortCase {
  int port;
  int irqOverride;
  std::uint16_t base;
  std::uint8_t vector;
  std::uint16_t imrPort;
  std::uint8_t mask;
  int onSlave;
};

void PrintTo(const PortCase& c, std::ostream* os) {
  *os << "COM" << c.port << " irq " << c.irqOverride;
}

std::string PortCaseName(const testing::TestParamInfo<PortCase>& info) {
  return "COM" + std::to_string(info.param.port) + "_irq" + std::to_string(info.param.irqOverride);
}

class PortTableTest : public ComPortTest, public testing::WithParamInterface<PortCase> {};

TEST_P(PortTableTest, UsesBaseVectorAndMaskOfTheTable) {
  const PortCase& c = GetParam();
  testing_support::AttachTestLine(c.port);
  door.irqOverride = static_cast<std::int16_t>(c.irqOverride);
  std::uint8_t imrBefore = pc::PortIn(c.imrPort);
  std::uint8_t otherImrBefore = pc::PortIn(c.imrPort == 0x21 ? 0xA1 : 0x21);
  ComOpen(static_cast<std::int16_t>(c.port));
  EXPECT_EQ(pc::GetIntVec(c.vector), &ComInterrupt);
  EXPECT_EQ(pc::PortIn(c.imrPort), imrBefore & ~c.mask);
  // The other controller, cascade line included, is left alone.
  EXPECT_EQ(pc::PortIn(c.imrPort == 0x21 ? 0xA1 : 0x21), otherImrBefore);
  EXPECT_EQ(door.irqOnSlave, c.onSlave);
  EXPECT_EQ(pc::PortIn(static_cast<std::uint16_t>(c.base + 4)), 0x0B);  // OUT2, RTS, DTR
  EXPECT_EQ(pc::PortIn(static_cast<std::uint16_t>(c.base + 1)), 0x01);  // IER
}

// An override of 1 to 7 uses vector irq + 8 on the master controller: 5 gives 0D and mask 1 << 5 =
// 20. From 8 on it is irq + 68h on the slave: 10 gives 72 and mask 1 << (10 % 8) = 04. The base
// depends on the port alone.
INSTANTIATE_TEST_SUITE_P(Ports, PortTableTest,
                         testing::Values(PortCase{1, 0, 0x3F8, 0x0C, 0x21, 0x10, 0},
                                         PortCase{2, 0, 0x2F8, 0x0B, 0x21, 0x08, 0},
                                         PortCase{3, 0, 0x3E8, 0x0C, 0x21, 0x10, 0},
                                         PortCase{4, 0, 0x2E8, 0x0B, 0x21, 0x08, 0},
                                         PortCase{2, 5, 0x2F8, 0x0D, 0x21, 0x20, 0},
                                         PortCase{1, 10, 0x3F8, 0x72, 0xA1, 0x04, 1},
                                         PortCase{1, 1, 0x3F8, 0x09, 0x21, 0x02, 0},
                                         PortCase{3, 7, 0x3E8, 0x0F, 0x21, 0x80, 0},
                                         PortCase{4, 8, 0x2E8, 0x70, 0xA1, 0x01, 1},
                                         PortCase{2, 15, 0x2F8, 0x77, 0xA1, 0x80, 1}),
                         PortCaseName);

TEST_F(ComPortTest, SecondOpenChangesNothingNotEvenTheSavedVector) {
  testing_support::AttachTestLine(1);
  pc::SetIntVec(0x0C, SomeoneElsesHandler);
  ComOpen(1);
  pc::SetAccessLog(true);
  // A second pass would read ComInterrupt itself as the vector to save, and closing would then put
  // that back instead of the earlier handler.
  ComOpen(1);
  ComOpen(2);
  EXPECT_TRUE(TakeBusLog().empty());
  ComClose();
  EXPECT_EQ(pc::GetIntVec(0x0C), &SomeoneElsesHandler);
}

TEST_F(ComPortTest, CloseLeavesDtrOnAndPutsEverythingElseBack) {
  testing_support::AttachTestLine(1);
  pc::SetIntVec(0x0C, SomeoneElsesHandler);
  ComOpen(1);
  pc::SetAccessLog(true);
  ComClose();
  // The line is masked (EB | 10 = FB) and the UART's interrupts are off before the old vector
  // returns, so the old handler is not entered for this port. MCR falls in two steps: 0B without
  // OUT2 is 03, and 03 without RTS is 01.
  EXPECT_THAT(TakeBusLog(),
              ElementsAre("out 3FA=00", "cli", "in 021=EB", "out 021=FB", "out 3F9=00", "in 3FC=0B",
                          "out 3FC=03", "vec 0C", "sti", "in 3FC=03", "out 3FC=01"));
  EXPECT_EQ(door.portOpen, 0);
  EXPECT_EQ(pc::PortIn(0x3FC), 0x01);  // DTR only
  EXPECT_EQ(pc::PortIn(0x3F9), 0x00);
  // Reading this address gives IIR, not the write-only FCR; on a 16550 its top two bits are set
  // while the FIFO is on.
  EXPECT_EQ(pc::PortIn(0x3FA) & 0xC0, 0x00);  // FIFO off
  EXPECT_EQ(pc::PortIn(0x21) & 0x10, 0x10);
  EXPECT_EQ(pc::GetIntVec(0x0C), &SomeoneElsesHandler);
  pc::SetAccessLog(true);
  ComClose();
  EXPECT_TRUE(TakeBusLog().empty());
}

TEST_F(ComPortTest, FifoLevels) {
  testing_support::AttachTestLine(1);
  ComOpen(1);
  // Bit 0 enables the FIFO and the top two bits hold the trigger level, so 14 gives C0 + 01 = C1.
  // An unlisted level falls to the default and writes 00.
  struct {
    int level;
    const char* write;
  } cases[] = {{1, "out 3FA=01"}, {4, "out 3FA=41"}, {8, "out 3FA=81"},  {14, "out 3FA=C1"},
               {0, "out 3FA=00"}, {2, "out 3FA=00"}, {16, "out 3FA=00"}, {-1, "out 3FA=00"}};
  for (const auto& c : cases) {
    pc::SetAccessLog(true);
    ComSetFifo(static_cast<std::int16_t>(c.level));
    EXPECT_THAT(TakeBusLog(), ElementsAre(c.write)) << c.level;
  }
}

struct BaudCase {
  std::int32_t rate;
  unsigned divisor;
  const char* dll;
  const char* dlm;
};

void PrintTo(const BaudCase& c, std::ostream* os) {
  *os << c.rate << " bps";
}

std::string BaudCaseName(const testing::TestParamInfo<BaudCase>& info) {
  return std::to_string(info.param.rate) + "bps";
}

class DivisorTableTest : public ComPortTest, public testing::WithParamInterface<BaudCase> {};

TEST_P(DivisorTableTest, WritesTheDivisorThroughTheLatch) {
  const BaudCase& c = GetParam();
  testing_support::AttachTestLine(1);
  ComOpen(1);
  // Gives LCR a value other than 0, so the log can show it being put back: 03, then 83 with DLAB,
  // then 03.
  ComSetLine(8, 0, 1);
  pc::SetAccessLog(true);
  ComSetBaud(c.rate);
  EXPECT_THAT(TakeBusLog(),
              ElementsAre("cli", "in 3FB=03", "out 3FB=83", c.dll, c.dlm, "out 3FB=03", "sti"));
  EXPECT_EQ(testing_support::TestLineDivisor(), c.divisor);
  EXPECT_EQ(testing_support::TestLineLcr(), 0x03u);
  // With DLAB off again, offset 0 is RBR and offset 1 IER.
  EXPECT_EQ(pc::PortIn(0x3F9), 0x01);
}

// The division drops the fraction, so 16800 (6.86) shares divisor 6 with 19200. 110 gives 1047 =
// 417h, split into 17 and 04.
INSTANTIATE_TEST_SUITE_P(Rates, DivisorTableTest,
                         testing::Values(BaudCase{300, 384, "out 3F8=80", "out 3F9=01"},
                                         BaudCase{1200, 96, "out 3F8=60", "out 3F9=00"},
                                         BaudCase{2400, 48, "out 3F8=30", "out 3F9=00"},
                                         BaudCase{9600, 12, "out 3F8=0C", "out 3F9=00"},
                                         BaudCase{14400, 8, "out 3F8=08", "out 3F9=00"},
                                         BaudCase{16800, 6, "out 3F8=06", "out 3F9=00"},
                                         BaudCase{19200, 6, "out 3F8=06", "out 3F9=00"},
                                         BaudCase{28800, 4, "out 3F8=04", "out 3F9=00"},
                                         BaudCase{38400, 3, "out 3F8=03", "out 3F9=00"},
                                         BaudCase{57600, 2, "out 3F8=02", "out 3F9=00"},
                                         BaudCase{115200, 1, "out 3F8=01", "out 3F9=00"},
                                         BaudCase{230400, 0, "out 3F8=00", "out 3F9=00"},
                                         BaudCase{110, 1047, "out 3F8=17", "out 3F9=04"}),
                         BaudCaseName);

TEST_F(ComPortTest, RateZeroLeavesTheDivisor) {
  testing_support::AttachTestLine(1);
  ComOpen(1);
  ComSetBaud(2400);
  pc::SetAccessLog(true);
  // Zero returns before the division and before any port access, so the 48 set for 2400 bps stays.
  ComSetBaud(0);
  EXPECT_TRUE(TakeBusLog().empty());
  EXPECT_EQ(testing_support::TestLineDivisor(), 48u);
}

TEST_F(ComPortTest, LineFormats) {
  testing_support::AttachTestLine(1);
  ComOpen(1);
  ComSetLine(8, 0, 1);
  // LCR adds up from dataBits - 5, 04 for two stop bits, 08 for parity and 10 for even: 7 bits,
  // even, 1 stop is 02 + 08 + 10 = 1A. The rows marked -1 each have one value out of range.
  struct {
    int data, parity, stop;
    int lcr;  // -1: LCR left alone
  } cases[] = {{8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {7, 2, 2, 0x0E}, {5, 0, 1, 0x00},
               {6, 0, 2, 0x05}, {8, 1, 2, 0x1F}, {8, 3, 1, -1},   {4, 0, 1, -1},
               {9, 0, 1, -1},   {8, 0, 0, -1},   {8, 0, 3, -1},   {8, -1, 1, -1}};
  for (const auto& c : cases) {
    std::uint8_t before = pc::PortIn(0x3FB);
    pc::SetAccessLog(true);
    ComSetLine(static_cast<std::int16_t>(c.data), static_cast<std::int16_t>(c.parity),
               static_cast<std::int16_t>(c.stop));
    auto log = TakeBusLog();
    if (c.lcr < 0) {
      EXPECT_TRUE(log.empty()) << c.data << c.parity << c.stop;
      EXPECT_EQ(pc::PortIn(0x3FB), before);
    } else {
      char write[32];
      std::snprintf(write, sizeof write, "out 3FB=%02X", c.lcr);
      EXPECT_THAT(log, ElementsAre("cli", write, "sti")) << c.data << c.parity << c.stop;
    }
  }
}

TEST_F(ComPortTest, LineWriteClearsDlabAndBreak) {
  testing_support::AttachTestLine(1);
  ComOpen(1);
  // C3 is 8 data bits with DLAB and break both on. ComSetLine builds LCR anew without reading it,
  // so neither bit survives.
  pc::PortOut(0x3FB, 0xC3);
  ComSetLine(8, 0, 1);
  EXPECT_EQ(pc::PortIn(0x3FB), 0x03);
}

TEST_F(ComPortTest, SetupSetsRateThenFormatOnlyWhileOpen) {
  testing_support::AttachTestLine(1);
  ComSetup(2400, 7, 1, 1);
  EXPECT_EQ(testing_support::TestLineDivisor(), 0u);
  ComOpen(1);
  pc::SetAccessLog(true);
  ComSetup(19200, 8, 0, 1);
  // LCR is still 00 here, so the rate step puts back 00 and the format step brings 03. Each step
  // has its own cli and sti pair.
  EXPECT_THAT(TakeBusLog(),
              ElementsAre("cli", "in 3FB=00", "out 3FB=80", "out 3F8=06", "out 3F9=00",
                          "out 3FB=00", "sti", "cli", "out 3FB=03", "sti"));
}

TEST_F(ComPortTest, CarrierFollowsDcd) {
  testing_support::AttachTestLine(2);
  ComOpen(2);
  EXPECT_TRUE(ComCarrier());
  testing_support::TestLineSetCarrier(false);
  // MSR is read anew on each call, so a lost carrier shows at once, and so does its return.
  EXPECT_FALSE(ComCarrier());
  testing_support::TestLineSetCarrier(true);
  EXPECT_TRUE(ComCarrier());
}

TEST_F(ComPortTest, OpenWithoutACardStillInstallsAndReadsFF) {
  // Whether a UART is present is not tested: with no card every read is FFh.
  ComOpen(1);
  EXPECT_EQ(door.portOpen, 1);
  EXPECT_EQ(pc::PortIn(0x3FE), 0xFF);
  // FFh has the DCD bit set, so an open port without a card reports carrier.
  EXPECT_TRUE(ComCarrier());
}

}  // namespace
