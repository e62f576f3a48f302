// The serial driver's own state, one instance for the whole run, shared by port control and the
// receive and send paths.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/hardware.h"

namespace com_detail {

constexpr int kRxSize = 1024;

struct ComState {
  std::uint16_t uartBase = 0;
  std::uint16_t irqVector = 0;
  std::uint16_t picMask = 0;
  std::uint16_t picBase = 0;
  pc::InterruptHandler savedIrqVector = nullptr;
  std::uint8_t rxBuffer[kRxSize] = {};
  // rxTail is written only by the handler, rxHead only by the main flow; each side stores the
  // byte (or takes it) before it publishes its index.
  std::atomic<std::uint16_t> rxHead{0};
  std::atomic<std::uint16_t> rxTail{0};
};
extern ComState com;

// Register offsets and bits the driver uses.
constexpr std::uint16_t kRbr = 0, kThr = 0, kDll = 0, kIer = 1, kDlm = 1, kIir = 2, kFcr = 2,
                        kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6;
constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;
constexpr std::uint8_t kLsrDataReady = 0x01, kLsrThre = 0x20;
constexpr std::uint8_t kMsrCts = 0x10, kMsrDcd = 0x80;
constexpr std::uint8_t kXoff = 0x13, kXon = 0x11;
constexpr std::uint8_t kEoi = 0x20;

}  // namespace com_detail
