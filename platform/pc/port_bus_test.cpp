/*
 * Exercises the port bus from the program's side: what empty ports answer, how an attached device
 * is reached, what the access log records and how the interrupt flag behaves. The fake device
 * derives its answer from the port number, which proves that the bus passes on the full port
 * rather than an offset.
 */
#include "platform/pc/port_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/hardware.h"
#include "platform/pc/machine.h"
#include "platform/testing/bus_log.h"
#include "testing/reset_all.h"

namespace {

using testing::ElementsAre;

std::uint8_t lastWrite = 0;
std::uint8_t ReadSeven(std::uint16_t port) {
  return static_cast<std::uint8_t>(port & 0x07);
}
void KeepWrite(std::uint16_t, std::uint8_t v) {
  lastWrite = v;
}

class PortBusTest : public testing::Test {
 protected:
  void SetUp() override { testing_support::ResetAll(); }
  void TearDown() override {
    // A machine reset leaves attached devices on the bus, so the range is freed here even if a
    // test stopped early; with nothing attached this does nothing.
    pc::DetachPorts(0x300);
    testing_support::ResetAll();
  }
};

TEST_F(PortBusTest, PortsWithoutACardReadFF) {
  for (std::uint16_t port : {0x3F8, 0x3FE, 0x2F8, 0x3E8, 0x2E8, 0x300, 0xFFFF, 0x0000})
    EXPECT_EQ(pc::PortIn(port), 0xFF) << port;
  pc::PortOut(0x3F8, 0x55);  // no card: ignored
  EXPECT_EQ(pc::PortIn(0x3F8), 0xFF);
}

TEST_F(PortBusTest, AttachedDeviceAnswersItsRangeAndSurvivesReset) {
  ASSERT_TRUE(pc::AttachPorts(0x300, 0x303, ReadSeven, KeepWrite));
  EXPECT_EQ(pc::PortIn(0x302), 2);
  EXPECT_EQ(pc::PortIn(0x304), 0xFF);
  pc::PortOut(0x301, 0x99);
  EXPECT_EQ(lastWrite, 0x99);
  pc::ResetMachineForTest();
  EXPECT_EQ(pc::PortIn(0x303), 3);
  // Ranges include both ends, so sharing the single port 303h is enough for a refusal.
  EXPECT_FALSE(pc::AttachPorts(0x303, 0x305, ReadSeven, KeepWrite));  // overlaps
  pc::DetachPorts(0x300);
  EXPECT_EQ(pc::PortIn(0x302), 0xFF);
}

TEST_F(PortBusTest, LogKeepsAccessesInOrderAndIsTakenAway) {
  pc::SetAccessLog(true);
  pc::PortIn(0x21);
  pc::DisableInterrupts();
  pc::PortOut(0x21, 0xFA);
  pc::EnableInterrupts();
  pc::SetIntVec(0x0C, nullptr);
  EXPECT_THAT(testing_support::TakeBusLog(),
              ElementsAre("in 021=FB", "cli", "out 021=FA", "sti", "vec 0C"));
  // Taking the log empties it but leaves it running.
  EXPECT_TRUE(testing_support::TakeBusLog().empty());
  pc::SetAccessLog(false);
  pc::PortIn(0x21);
  EXPECT_TRUE(testing_support::TakeBusLog().empty());
}

TEST_F(PortBusTest, InterruptFlag) {
  EXPECT_TRUE(pc::InterruptsEnabled());
  pc::DisableInterrupts();
  pc::DisableInterrupts();  // twice is still once
  EXPECT_FALSE(pc::InterruptsEnabled());
  // The flag does not count nesting, so one enable undoes both disables.
  pc::EnableInterrupts();
  EXPECT_TRUE(pc::InterruptsEnabled());
  pc::EnableInterrupts();
  EXPECT_TRUE(pc::InterruptsEnabled());
}

}  // namespace
