// The processor's interrupt flag, the vector table and the delivery of hardware interrupts.
//
// The model's "CPU" is a lock. The main flow takes it when it disables interrupts and gives it
// back when it enables them; a hardware interrupt is delivered by whichever thread raised it
// (a host line's thread, or the main flow itself when a scripted caller sends), and that thread
// holds the CPU while the handler runs. So a handler never runs inside a disabled section, never
// runs twice at once, and a request raised while interrupts are off waits until they are on.
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/hardware.h"
#include "platform/pc/machine_internal.h"
#include "platform/pc/port_bus.h"

namespace pc {
namespace detail {
namespace {

// The CPU: held by the flow that has interrupts off or runs a handler.
std::atomic_flag cpuHeld = ATOMIC_FLAG_INIT;
thread_local bool holdsCpu = false;  // this flow has the CPU: its own flag, no shared read
thread_local bool inHandler = false;

InterruptHandler vectors[256] = {};

// Deliveries in one go before the line is left for the next event; only a handler that never
// clears its cause (a fault) reaches it.
constexpr int kMaxDeliveriesInARow = 10000;

bool OwnCpu() {
  return holdsCpu;
}

void TakeCpu() {
  for (int spins = 0; cpuHeld.test_and_set(std::memory_order_acquire); ++spins)
    if (spins > 64) std::this_thread::yield();
  holdsCpu = true;
}

void GiveCpu() {
  holdsCpu = false;
  cpuHeld.clear(std::memory_order_release);
}

}  // namespace

std::atomic<bool> interruptWaiting{false};

void UpdateInterruptRequest() {
  interruptWaiting.store(PicNextVector(false) >= 0, std::memory_order_release);
}

bool InInterruptHandler() {
  return inHandler;
}

void DeliverWaitingInterrupts() {
  if (OwnCpu()) return;
  for (int n = 0; n < kMaxDeliveriesInARow; ++n) {
    TakeCpu();
    int vector;
    InterruptHandler handler = nullptr;
    {
      std::lock_guard<MachineLock> g(Machine());
      vector = PicNextVector(true);
      if (vector >= 0) handler = vectors[vector];
      UpdateInterruptRequest();
    }
    if (vector < 0) {
      GiveCpu();
      return;
    }
    inHandler = true;
    if (handler) {
      handler();
    } else {
      std::lock_guard<MachineLock> g(Machine());
      PicMaskAndEndOfInterrupt(vector);
      UpdateInterruptRequest();
    }
    inHandler = false;
    GiveCpu();
    if (!interruptWaiting.load(std::memory_order_acquire)) return;
  }
}

bool HoldCpu() {
  if (OwnCpu()) return false;
  TakeCpu();
  return true;
}

void ReleaseCpu(bool took) {
  if (took) GiveCpu();
}

bool HoldsCpu() {
  return OwnCpu();
}

void InterruptsReset() {
  std::lock_guard<MachineLock> g(Machine());
  for (auto& v : vectors) v = nullptr;
  UpdateInterruptRequest();
}

}  // namespace detail

using namespace detail;

void DisableInterrupts() {
  if (OwnCpu()) return;  // already off on this flow
  TakeCpu();
  if (AccessLogOn()) {
    std::lock_guard<MachineLock> g(Machine());
    LogEvent(BusEventKind::kCli, 0, 0);
  }
}

void EnableInterrupts() {
  if (OwnCpu() && !inHandler) {
    if (AccessLogOn()) {
      std::lock_guard<MachineLock> g(Machine());
      LogEvent(BusEventKind::kSti, 0, 0);
    }
    GiveCpu();
  }
  DeliverInterrupts();
}

bool InterruptsEnabled() {
  return !OwnCpu();
}

InterruptHandler GetIntVec(std::uint8_t vector) {
  std::lock_guard<MachineLock> g(Machine());
  return vectors[vector];
}

void SetIntVec(std::uint8_t vector, InterruptHandler handler) {
  {
    std::lock_guard<MachineLock> g(Machine());
    LogEvent(BusEventKind::kSetVector, vector, 0);
    vectors[vector] = handler;
  }
  DeliverInterrupts();
}

}  // namespace pc
