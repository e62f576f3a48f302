// The receive interrupt, the ring and the polled sender.
#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "door/serial/com_state.h"
#include "platform/hardware.h"

using namespace com_detail;

namespace quenlow::detail {
namespace {

constexpr int kSendBudgetTicks = 2160;  // tick changes: about 118.6 seconds

std::uint16_t Next(std::uint16_t i) {
  return static_cast<std::uint16_t>(i == kRxSize - 1 ? 0 : i + 1);
}

// Counts tick-word changes against the byte's budget; false once it is used up. The clock is
// first read when the byte first has to wait: a byte that goes at once costs no clock read.
struct SendBudget {
  int left;
  bool started = false;
  std::uint16_t lastTick = 0;
  bool Spend() {
    std::uint16_t now = pc::BiosTickWord();
    if (!started) {
      started = true;
      lastTick = now;
    } else if (now != lastTick) {
      lastTick = now;
      --left;
    }
    return left > 0;
  }
};

}  // namespace

// Runs on the program thread, inside whichever port access (or EnableInterrupts, poll, clock read
// or wait) first takes the lines' news: that access hands the received bytes to the card, the
// card raises the IRQ and the handler runs before the access returns (pc::PortIn, port_bus.cpp).
void ComInterrupt() {
  if ((In(kIir) & kIirSourceMask) == kIirRxData) {
    for (;;) {
      std::uint8_t c = In(kRbr);
      if (door.xonXoffFlow == 1 && c == kXoff) {
        door.xoffReceived.store(1);
        break;
      }
      if (door.xonXoffFlow == 1 && c == kXon) {
        door.xoffReceived.store(0);
        break;
      }
      door.xoffReceived.store(0);
      std::uint16_t next = Next(com.rxTail);
      // A full ring drops the newest byte; storing it would make the ring read as empty and
      // lose the 1023 bytes still unread.
      if (next != com.rxHead) {
        com.rxBuffer[com.rxTail] = c;
        com.rxTail = next;
      }
      if (!(In(kLsr) & kLsrDataReady)) break;
    }
  }
  if (door.irqOnSlave != 0) pc::PortOut(kPicSlave, kEoi);
  pc::PortOut(kPicMaster, kEoi);
}

bool ComCharReady() {
  return com.rxHead != com.rxTail;
}

std::uint8_t ComReadChar() {
  if (com.rxHead == com.rxTail) return 0xFF;
  std::uint8_t c = com.rxBuffer[com.rxHead];
  com.rxHead = Next(com.rxHead);
  return c;
}

// With no port open the byte is dropped at once: a local run has nobody to send to, and no
// port may be touched.
void ComSendChar(std::uint8_t ch) {
  if (!door.portOpen) return;
  SendBudget budget{kSendBudgetTicks};
  Out(kMcr, In(kMcr) | kMcrOut2 | kMcrRts | kMcrDtr);
  if (door.ctsFlow == 1) {
    while (!(In(kMsr) & kMsrCts))
      if (!budget.Spend()) return;
  }
  if (door.xonXoffFlow == 1) {
    // Nothing in the loop clears xoffReceived but the handler: the loop ends only because its MSR
    // read takes the lines' news, which runs ComInterrupt with the caller's XON (or shows DCD
    // down).
    while (door.xoffReceived.load() == 1 && (In(kMsr) & kMsrDcd)) {
    }
  }
  while (!(In(kLsr) & kLsrThre))
    if (!budget.Spend()) return;
  pc::DisableInterrupts();
  Out(kThr, ch);
  pc::EnableInterrupts();
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
