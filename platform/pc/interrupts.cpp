// The processor's interrupt flag, the vector table and the delivery of hardware interrupts.
//
// The machine runs on the program's thread, as an emulator runs a PC: a request a device raises
// is delivered on that thread at the next point where an instruction boundary would let it in
// (after a register access, when interrupts are enabled again, at a wait or a clock read). So a
// handler never runs inside a disabled section, never runs twice at once, and a request raised
// while interrupts are off waits until they are on.
#include "platform/hardware.h"
#include "platform/pc/machine_internal.h"
#include "platform/pc/port_bus.h"

namespace quenlow::pc {
namespace detail {
namespace {

bool interruptsOff = false;

InterruptHandler vectors[256] = {};

// Deliveries in one go before the flow goes on; only a handler that never clears its cause (a
// fault) reaches it.
constexpr int kMaxDeliveriesInARow = 10000;

}  // namespace

bool inHandler = false;

void UpdateInterruptRequest() {
  busFlags.interruptWaiting = PicNextVector(false) >= 0;
}

void DeliverWaitingInterrupts() {
  if (interruptsOff || inHandler) return;
  for (int n = 0; n < kMaxDeliveriesInARow; ++n) {
    int vector = PicNextVector(true);
    InterruptHandler handler = vector >= 0 ? vectors[vector] : nullptr;
    UpdateInterruptRequest();
    if (vector < 0) return;
    inHandler = true;
    if (handler) {
      handler();
    } else {
      PicMaskAndEndOfInterrupt(vector);
      UpdateInterruptRequest();
    }
    inHandler = false;
    if (!busFlags.interruptWaiting) return;
  }
}

void InterruptsReset() {
  for (auto& v : vectors) v = nullptr;
  interruptsOff = false;
  UpdateInterruptRequest();
}

}  // namespace detail

using namespace detail;

void DisableInterrupts() {
  if (interruptsOff || inHandler) return;  // already off on this flow
  interruptsOff = true;
  LogEvent(BusEventKind::kCli, 0, 0);
}

void EnableInterrupts() {
  if (interruptsOff && !inHandler) {
    LogEvent(BusEventKind::kSti, 0, 0);
    interruptsOff = false;
  }
  TakeNews();
  DeliverInterrupts();
}

bool InterruptsEnabled() {
  return !interruptsOff && !inHandler;
}

InterruptHandler GetIntVec(std::uint8_t vector) {
  return vectors[vector];
}

void SetIntVec(std::uint8_t vector, InterruptHandler handler) {
  LogEvent(BusEventKind::kSetVector, vector, 0);
  vectors[vector] = handler;
  DeliverInterrupts();
}

}  // namespace quenlow::pc
