// A scripted caller behind a COM port, for tests: what the door sends is kept, what the test
// makes the caller send goes into the UART and raises its interrupt, as a modem would.
#pragma once

#include <string>
#include <string_view>

#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

// A scripted caller behind COM n (1..4): a card at the port's base, carrier on, CTS on.
void AttachTestLine(int com);
// The caller sends bytes. They enter the UART as its FIFO has room, each batch delivering the
// received-data interrupt; bytes the UART cannot take yet wait and follow as it is read.
void TestLineReceive(std::string_view bytes);
// What the door has sent so far, taken away.
std::string TestLineTakeSent();
void TestLineSetCarrier(bool on);
void TestLineSetCts(bool on);
// Bytes of the caller still waiting to enter the UART.
std::size_t TestLineWaiting();
// The last MCR value, divisor and LCR the door set (0 until it set them).
unsigned TestLineMcr();
unsigned TestLineDivisor();
unsigned TestLineLcr();
// Takes the cards away again.
void DetachTestLines();

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
