// The serial driver's own state, one instance for the whole run, shared by port control and the
// receive and send paths.
#pragma once

#include <cstdint>

#include "platform/hardware.h"

namespace quenlow::com_detail {

constexpr int kRxSize = 1024;

struct ComState {
  std::uint16_t uartBase = 0;
  std::uint16_t irqVector = 0;
  std::uint16_t picMask = 0;
  std::uint16_t picBase = 0;
  pc::InterruptHandler savedIrqVector = nullptr;
  std::uint8_t rxBuffer[kRxSize] = {};
  // rxTail is written only by the handler, rxHead only by the main flow, both on the program
  // thread: the handler runs only inside a port access, EnableInterrupts, poll, clock read or
  // wait, and neither side makes one between reading an index and writing its own.
  std::uint16_t rxHead = 0;
  std::uint16_t rxTail = 0;
};
extern ComState com;

// Register offsets of the UART.
constexpr std::uint16_t kRbr = 0, kThr = 0, kDll = 0, kIer = 1, kDlm = 1, kIir = 2, kFcr = 2,
                        kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6;

// Interrupt enable: received data available.
constexpr std::uint8_t kIerRxData = 0x01;
// Interrupt identification: the low three bits name the pending source.
constexpr std::uint8_t kIirSourceMask = 0x07, kIirRxData = 0x04;
// FIFO control: enable, and the receive trigger level in bits 6 and 7.
constexpr std::uint8_t kFcrEnable = 0x01, kFcrTrigger4 = 0x40, kFcrTrigger8 = 0x80,
                       kFcrTrigger14 = 0xC0;
// Line control: word length 5..8 in bits 0 and 1, two stop bits, parity enable, even parity,
// divisor latch access.
constexpr std::uint8_t kLcrTwoStopBits = 0x04, kLcrParityEnable = 0x08, kLcrEvenParity = 0x10,
                       kLcrDlab = 0x80;
constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;
constexpr std::uint8_t kLsrDataReady = 0x01, kLsrThre = 0x20;
constexpr std::uint8_t kMsrCts = 0x10, kMsrDcd = 0x80;
constexpr std::uint8_t kXoff = 0x13, kXon = 0x11;

// The 8259 interrupt controllers: command ports and the end-of-interrupt command.
constexpr std::uint16_t kPicMaster = 0x20, kPicSlave = 0xA0;
constexpr std::uint8_t kEoi = 0x20;

// A register of the open UART.
inline std::uint8_t In(std::uint16_t offset) {
  return pc::PortIn(static_cast<std::uint16_t>(com.uartBase + offset));
}
inline void Out(std::uint16_t offset, std::uint8_t value) {
  pc::PortOut(static_cast<std::uint16_t>(com.uartBase + offset), value);
}

}  // namespace quenlow::com_detail
namespace com_detail = quenlow::com_detail;
