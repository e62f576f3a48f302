// The UART's two ways through the port bus, checked against each other: the sender's and the
// handler's every-byte accesses take a short way when nothing else is to be done, and must act
// exactly as the whole way would. A run of port accesses, line events and interrupt changes,
// described by bytes, is played twice from power-on: as the door would meet it, and with every
// access sent the whole way (the access log on). Everything observable is recorded and
// compared: every value read (by the program and its interrupt handler), every call to the
// line behind the card (bytes sent, room and modem lines asked, MCR and format set, receive
// room, service), every run of polls reported to the idle observer, every interrupt delivered,
// and at the end the card's registers, the 8259's IRR, ISR and IMR and the interrupt flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

struct UartWaysResult {
  std::string difference;  // empty when both ways agree; else where they first part
  long accesses = 0;       // port accesses made in the door's way
  long wholeWay = 0;       // of those, the ones that took the whole way
};

// Plays the run that `data` describes both ways (any bytes are a valid run).
UartWaysResult CompareUartWays(const std::uint8_t* data, std::size_t size);

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
