// The I/O port bus: the machine's own devices, then the attached ones, else FFh.
#include "platform/pc/port_bus.h"

#include <mutex>

#include "platform/hardware.h"
#include "platform/pc/idle_observer.h"
#include "platform/pc/machine_internal.h"

namespace pc {
namespace detail {
namespace {

struct Device {
  std::uint16_t first = 0, last = 0;
  PortReader read = nullptr;
  PortWriter write = nullptr;
};
constexpr int kMaxDevices = 16;
Device devices[kMaxDevices];
int deviceCount = 0;

constexpr int kLogSize = 4096;
BusEvent logBuffer[kLogSize];
int logCount = 0;
std::atomic<bool> logOn{false};

thread_local bool polled = false;
thread_local bool progressed = false;

}  // namespace

MachineLock& Machine() {
  static MachineLock lock;
  return lock;
}

void LogEvent(BusEventKind kind, std::uint16_t port, std::uint8_t value) {
  if (!logOn.load(std::memory_order_relaxed)) return;
  if (logCount < kLogSize) logBuffer[logCount++] = {kind, port, value};
}

bool AccessLogOn() {
  return logOn.load(std::memory_order_relaxed);
}

void MarkPolled() {
  polled = true;
}

void MarkProgress() {
  progressed = true;
}

bool AttachDevice(std::uint16_t first, std::uint16_t last, PortReader read, PortWriter write) {
  if (first > last || deviceCount == kMaxDevices) return false;
  for (int i = 0; i < deviceCount; ++i)
    if (first <= devices[i].last && devices[i].first <= last) return false;
  devices[deviceCount++] = {first, last, read, write};
  return true;
}

void DetachDevice(std::uint16_t first) {
  for (int i = 0; i < deviceCount; ++i) {
    if (devices[i].first == first) {
      devices[i] = devices[--deviceCount];
      return;
    }
  }
}

const Device* FindDevice(std::uint16_t port) {
  for (int i = 0; i < deviceCount; ++i)
    if (port >= devices[i].first && port <= devices[i].last) return &devices[i];
  return nullptr;
}

}  // namespace detail

using namespace detail;

bool AttachPorts(std::uint16_t first, std::uint16_t last, PortReader read, PortWriter write) {
  std::lock_guard<MachineLock> g(Machine());
  return AttachDevice(first, last, read, write);
}

void DetachPorts(std::uint16_t first) {
  std::lock_guard<MachineLock> g(Machine());
  DetachDevice(first);
}

namespace {

// An access through the lock, with the after-unlock work of any hook it ran. Kept out of line:
// the lock-free accesses around it then need no registers saved.
[[gnu::noinline]] std::uint8_t LockedPortIn(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  AfterUnlockWork after;
  {
    std::lock_guard<MachineLock> g(Machine());
    if (!MachinePortRead(port, value)) {
      const Device* d = FindDevice(port);
      if (d && d->read) value = d->read(port);
    }
    LogEvent(BusEventKind::kIn, port, value);
    after = TakeAfterUnlock();
  }
  if (after.fn) after.fn(after.context);
  // Reading RBR can lower a request and let the next one through; a status read is a poll.
  DeliverInterrupts();
  if (polled) {
    polled = false;
    if (!InInterruptHandler()) ReportPoll(PollOf::kState);
  }
  return value;
}

void LockedPortOut(std::uint16_t port, std::uint8_t value) {
  AfterUnlockWork after;
  {
    std::lock_guard<MachineLock> g(Machine());
    LogEvent(BusEventKind::kOut, port, value);
    if (!MachinePortWrite(port, value)) {
      const Device* d = FindDevice(port);
      if (d && d->write) d->write(port, value);
    }
    after = TakeAfterUnlock();
  }
  if (after.fn) after.fn(after.context);
  DeliverInterrupts();
  if (progressed) {
    progressed = false;
    if (!InInterruptHandler()) ReportActivity();
  }
}

// A byte for a line goes with the CPU held, taken before the lock as a CLI would be.
[[gnu::noinline]] void SlowPortOut(std::uint16_t port, std::uint8_t value) {
  bool took = UartTransmitPort(port) && HoldCpu();
  LockedPortOut(port, value);
  if (took) {
    ReleaseCpu(true);
    DeliverInterrupts();
  }
}

}  // namespace

// The sender's accesses for every byte first try the card's lock-free path; while the access
// log is on, everything goes through the lock, in order.
std::uint8_t PortIn(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  FastAccess fast =
      logOn.load(std::memory_order_relaxed) ? FastAccess::kLocked : UartFastRead(port, value);
  if (fast == FastAccess::kLocked) return LockedPortIn(port);
  DeliverInterrupts();
  if (fast == FastAccess::kPoll && !InInterruptHandler()) ReportPoll(PollOf::kState);
  return value;
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  AfterUnlockWork after;
  FastAccess fast = logOn.load(std::memory_order_relaxed) ? FastAccess::kLocked
                                                          : UartFastWrite(port, value, after);
  if (fast == FastAccess::kLocked) return SlowPortOut(port, value);
  if (after.fn) after.fn(after.context);
  DeliverInterrupts();
  if (fast == FastAccess::kProgress && !InInterruptHandler()) ReportActivity();
}

void SetAccessLog(bool on) {
  std::lock_guard<MachineLock> g(Machine());
  logCount = 0;
  logOn = on;
}

std::vector<BusEvent> TakeAccessLog() {
  std::lock_guard<MachineLock> g(Machine());
  std::vector<BusEvent> out(logBuffer, logBuffer + logCount);
  logCount = 0;
  return out;
}

namespace detail {

bool MachinePortRead(std::uint16_t port, std::uint8_t& value) {
  return PicRead(port, value) || UartRead(port, value);
}

bool MachinePortWrite(std::uint16_t port, std::uint8_t value) {
  if (PicWrite(port, value)) {
    UpdateInterruptRequest();
    return true;
  }
  return UartWrite(port, value);
}

}  // namespace detail
}  // namespace pc
