/*
 * Checks which interrupt the 8259 pair delivers, and when, by letting each handler add its letter
 * to a shared string. To get a delivery, a test arms a UART, opens the mask and lets a byte
 * arrive, with a vector set for the handler. Delivery happens inside the call that makes it
 * possible, so the string can be checked straight afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/hardware.h"
#include "platform/pc/uart16550.h"
#include "platform/testing/test_line.h"
#include "testing/reset_all.h"

namespace {

std::string order;
bool sendEoi = true;

// Empties the receiver so that the UART lowers its request. The controllers look at the level, so
// a byte left behind would bring the handler back after its EOI.
void Drain(std::uint16_t base) {
  while (pc::PortIn(static_cast<std::uint16_t>(base + 5)) & 0x01) pc::PortIn(base);
}
void Com1Handler() {
  order += "1";
  Drain(0x3F8);
  if (sendEoi) pc::PortOut(0x20, 0x20);
}
void Com2Handler() {
  order += "2";
  Drain(0x2F8);
  if (sendEoi) pc::PortOut(0x20, 0x20);
}
void SlaveHandler() {
  order += "S";
  Drain(0x2F8);
  if (sendEoi) {
    // A cascaded interrupt is in service on both controllers; without this EOI the second one
    // would hold back the next byte.
    pc::PortOut(0xA0, 0x20);
    pc::PortOut(0x20, 0x20);
  }
}

void ArmUart(std::uint16_t base) {
  pc::PortOut(static_cast<std::uint16_t>(base + 1), 0x01);
  pc::PortOut(static_cast<std::uint16_t>(base + 4), 0x08);
}

class PicTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    order.clear();
    sendEoi = true;
  }
  void TearDown() override { testing_support::ResetAll(); }
};

TEST_F(PicTest, MasksAtStart) {
  EXPECT_EQ(pc::PortIn(0x21), 0xFB);  // the cascade line open, the rest masked
  EXPECT_EQ(pc::PortIn(0xA1), 0xFF);
}

TEST_F(PicTest, InterruptRaisedWhileDisabledIsDeliveredWhenEnabled) {
  testing_support::AttachTestLine(1);
  pc::SetIntVec(0x0C, Com1Handler);
  ArmUart(0x3F8);
  // EBh clears mask bits 2 and 4, which lets IRQ 4 through to vector 08h + 4 = 0Ch.
  pc::PortOut(0x21, 0xEB);
  pc::DisableInterrupts();
  testing_support::TestLineReceive("x");
  EXPECT_EQ(order, "");
  pc::EnableInterrupts();
  EXPECT_EQ(order, "1");
}

TEST_F(PicTest, LowerNumberWinsAndInServiceHoldsBackLowerPriority) {
  testing_support::AttachTestLine(1);  // IRQ 4
  testing_support::AttachTestLine(2);  // IRQ 3, the test line's "current" now
  pc::SetIntVec(0x0C, Com1Handler);
  pc::SetIntVec(0x0B, Com2Handler);
  ArmUart(0x3F8);
  ArmUart(0x2F8);
  pc::DisableInterrupts();
  pc::UartReceive(1, reinterpret_cast<const std::uint8_t*>("a"), 1);
  pc::UartReceive(2, reinterpret_cast<const std::uint8_t*>("b"), 1);
  pc::PortOut(0x21, 0xE3);
  // Both requests are waiting, and IRQ 3 wins. Its EOI is sent inside the handler, so IRQ 4
  // follows once that handler returns, still within this call.
  pc::EnableInterrupts();
  EXPECT_EQ(order, "21");
}

TEST_F(PicTest, WithoutEoiTheLineStaysInServiceUntilAcknowledged) {
  testing_support::AttachTestLine(1);
  pc::SetIntVec(0x0C, Com1Handler);
  ArmUart(0x3F8);
  pc::PortOut(0x21, 0xEB);
  sendEoi = false;
  testing_support::TestLineReceive("a");
  testing_support::TestLineReceive("b");
  EXPECT_EQ(order, "1");
  pc::PortOut(0x0B, 0x00);  // an unrelated port changes nothing
  pc::PortOut(0x20, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(pc::PortIn(0x20), 0x10);
  sendEoi = true;
  // Clears in-service bit 4, and the second byte's waiting request is delivered before the call
  // returns. That run sends its own EOI, hence the 00h below.
  pc::PortOut(0x20, 0x20);
  EXPECT_EQ(order, "11");
  EXPECT_EQ(pc::PortIn(0x20), 0x00);
}

TEST_F(PicTest, SecondControllerGoesThroughTheCascadeLine) {
  testing_support::AttachTestLine(2);
  pc::SetUartIrq(2, 11);
  pc::SetIntVec(0x73, SlaveHandler);
  ArmUart(0x2F8);
  pc::PortOut(0xA1, 0xF7);
  pc::PortOut(0x21, 0xFF);  // cascade masked: nothing gets through
  testing_support::TestLineReceive("a");
  EXPECT_EQ(order, "");
  pc::PortOut(0x21, 0xFB);
  EXPECT_EQ(order, "S");
  testing_support::TestLineReceive("b");
  EXPECT_EQ(order, "SS");
}

TEST_F(PicTest, UnhandledInterruptIsMaskedAndAcknowledgedAsTheBiosDoes) {
  testing_support::AttachTestLine(1);
  ArmUart(0x3F8);
  pc::PortOut(0x21, 0xEB);
  testing_support::TestLineReceive("a");  // nobody serves the UART, which keeps asking
  EXPECT_EQ(pc::PortIn(0x21), 0xFB);
  pc::PortOut(0x20, 0x0B);
  EXPECT_EQ(pc::PortIn(0x20), 0x00);  // not left in service
  pc::SetIntVec(0x0C, Com1Handler);
  // The byte is still unread and the line still asserted, so opening the mask is enough to deliver
  // it.
  pc::PortOut(0x21, 0xEB);
  EXPECT_EQ(order, "1");
}

}  // namespace
