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
#include "platform/pc/process_barrier.h"

namespace pc {
namespace detail {
namespace {

// The CPU: held by the flow that has interrupts off or runs a handler. The program's own thread
// takes it for every byte it sends; other threads (a line delivering an interrupt) seldom. With
// the host's process-wide barrier, each side raises its flag and then looks at the other's, in
// Dekker's manner, and the program's thread needs no locked instruction or fence for that: the
// rare other taker runs the barrier, which orders the program thread's flag for it. The program's
// thread has priority: it keeps its flag up while it waits. Without a barrier every taker takes
// the one turn lock.
std::atomic<bool> homeWants{false};            // the program's thread has or is taking the CPU
std::atomic<bool> awayHolds{false};            // another thread has or is taking it
std::atomic_flag awayTurn = ATOMIC_FLAG_INIT;  // one other thread at a time
std::atomic<void (*)()> processBarrier{nullptr};
std::atomic<bool> cpuEverTaken{false};
thread_local bool isHome = false;    // the thread that installed the barrier: the program's
thread_local bool holdsCpu = false;  // this flow has the CPU: its own flag, no shared read
thread_local bool inHandler = false;

InterruptHandler vectors[256] = {};

// Deliveries in one go before the line is left for the next event; only a handler that never
// clears its cause (a fault) reaches it.
constexpr int kMaxDeliveriesInARow = 10000;

bool OwnCpu() {
  return holdsCpu;
}

void Pause(int& spins) {
  if (++spins > 64) std::this_thread::yield();
}

void TakeCpu() {
  if (!cpuEverTaken.load(std::memory_order_relaxed)) cpuEverTaken.store(true);
  int spins = 0;
  void (*barrier)() = processBarrier.load(std::memory_order_acquire);
  if (isHome && barrier) {
    homeWants.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the other side's barrier orders it
    while (awayHolds.load(std::memory_order_acquire)) Pause(spins);
  } else {
    // The other takers go one at a time; with no barrier that alone is the CPU (the program's
    // thread then takes its turn here too).
    while (awayTurn.test_and_set(std::memory_order_acquire)) Pause(spins);
    while (barrier) {
      awayHolds.store(true, std::memory_order_relaxed);
      barrier();  // the program's thread's flag, as it stands, is now seen here
      if (!homeWants.load(std::memory_order_acquire)) break;
      awayHolds.store(false, std::memory_order_release);  // the program's thread goes first
      while (homeWants.load(std::memory_order_acquire)) Pause(spins);
    }
  }
  holdsCpu = true;
}

void GiveCpu() {
  holdsCpu = false;
  if (isHome && processBarrier.load(std::memory_order_relaxed)) {
    homeWants.store(false, std::memory_order_release);
  } else {
    awayHolds.store(false, std::memory_order_release);
    awayTurn.clear(std::memory_order_release);
  }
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

bool SetProcessBarrier(void (*barrier)()) {
  if (cpuEverTaken.load() || processBarrier.load()) return false;
  isHome = true;
  processBarrier.store(barrier, std::memory_order_release);
  return true;
}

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
