// The I/O port bus: the machine's own devices, then the attached ones, else FFh. The bus, like
// the whole machine, belongs to the program's thread.
#include "platform/pc/port_bus.h"

#include "platform/big_data.h"
#include "platform/hardware.h"
#include "platform/pc/idle_observer.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_internal.h"

namespace quenlow::pc {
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
QUENLOW_BIG_DATA BusEvent logBuffer[kLogSize];
int logCount = 0;

}  // namespace

BusFlags busFlags;

void AddLogEvent(BusEventKind kind, std::uint16_t port, std::uint8_t value) {
  if (logCount < kLogSize) logBuffer[logCount++] = {kind, port, value};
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
  return AttachDevice(first, last, read, write);
}

void DetachPorts(std::uint16_t first) {
  DetachDevice(first);
}

namespace {

// The 8259 pair, then the attached devices (the screen's); FFh where nothing answers.
[[gnu::noinline]] std::uint8_t OtherPortIn(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  if (PicRead(port, value)) return value;
  const Device* d = FindDevice(port);
  return d && d->read ? d->read(port) : value;
}

[[gnu::noinline]] void OtherPortOut(std::uint16_t port, std::uint8_t value) {
  if (PicWrite(port, value)) {
    UpdateInterruptRequest();
    return;
  }
  const Device* d = FindDevice(port);
  if (d && d->write) d->write(port, value);
}

}  // namespace

namespace {

// Every access first takes the lines' news, so that it sees what they brought; then it
// delivers what it raised. The UARTs come first: the sender's every byte is four of their
// accesses. The interrupt's place: the news a line brings is handed to the card inside
// TakeNews, which raises the card's IRQ and, with interrupts on, runs the door's handler
// (ComInterrupt) there and then (a request let through by the access itself, as an RBR read, goes
// at DeliverInterrupts), before the access returns; so a door loop that only reads a register (the
// sender waiting out an XOFF on MSR) sees the handler's work at that read.
long wholeWayAccesses = 0;

[[gnu::noinline]] std::uint8_t AnyPortIn(std::uint16_t port) {
  ++wholeWayAccesses;
  TakeNews();
  std::uint8_t value = 0xFF;
  Access a = UartRead(port, value);
  if (a == Access::kNotHere) value = OtherPortIn(port);
  LogEvent(BusEventKind::kIn, port, value);
  // Reading RBR can lower a request and let the next one through; a status read is a poll.
  DeliverInterrupts();
  if (a == Access::kPoll && !InInterruptHandler()) CountPoll(PollOf::kState);
  return value;
}

[[gnu::noinline]] void AnyPortOut(std::uint16_t port, std::uint8_t value) {
  ++wholeWayAccesses;
  TakeNews();
  LogEvent(BusEventKind::kOut, port, value);
  Access a = UartWrite(port, value);
  if (a == Access::kNotHere) OtherPortOut(port, value);
  DeliverInterrupts();
  if (a == Access::kProgress && !InInterruptHandler()) CountActivity();
}

}  // namespace

// The sender's every-byte accesses that have nothing to do but their own take the short way,
// without a call; everything else, and the same accesses when there is more to do, the whole way.
// News waiting always sends an access the whole way (QuietBus), so no access skips the interrupt.
std::uint8_t PortIn(std::uint16_t port) {
  std::uint8_t value;
  if (QuietBus() && UartQuietRead(port, value)) return value;
  return AnyPortIn(port);
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  if (QuietBus() && UartQuietWrite(port, value)) return;
  AnyPortOut(port, value);
}

long WholeWayAccessesForTest() {
  return wholeWayAccesses;
}

void SetAccessLog(bool on) {
  logCount = 0;
  busFlags.accessLogOn = on;
}

std::vector<BusEvent> TakeAccessLog() {
  std::vector<BusEvent> out(logBuffer, logBuffer + logCount);
  logCount = 0;
  return out;
}

}  // namespace quenlow::pc
