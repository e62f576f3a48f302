// Internals shared by the machine's devices: the processor's interrupt flag and delivery, the
// lines' news, and the hooks between bus, UARTs and interrupt controllers. The whole machine
// belongs to the program's thread: nothing here takes a lock. Another thread reaches it only
// through RequestService (uart16550.h), which raises a flag the program thread looks at.
#pragma once

#ifndef QUENLOW_PC_LAYER
#error "the PC model's internals are its own: use its host-facing headers (uart16550.h, ...)"
#endif

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/hardware.h"
#include "platform/pc/idle_observer.h"
#include "platform/pc/port_bus.h"

namespace quenlow::pc::detail {

// What sends every access the whole way, besides the lines' news: the access log, and an
// interrupt waiting for delivery. Side by side, so that the short way tests both at once.
struct BusFlags {
  bool accessLogOn = false;
  bool interruptWaiting = false;
};
extern BusFlags busFlags;
inline bool BusFlagsRaised() {
  std::uint16_t both;
  static_assert(sizeof(BusFlags) == sizeof both);
  std::memcpy(&both, &busFlags, sizeof both);
  return both != 0;
}
void AddLogEvent(pc::BusEventKind kind, std::uint16_t port, std::uint8_t value);
inline void LogEvent(pc::BusEventKind kind, std::uint16_t port, std::uint8_t value) {
  if (busFlags.accessLogOn) AddLogEvent(kind, port, value);
}

// ---- Interrupt controllers ------------------------------------------------------------------
bool PicRead(std::uint16_t port, std::uint8_t& value);
bool PicWrite(std::uint16_t port, std::uint8_t value);
// The vector of the interrupt the controllers would deliver now, or -1; with acknowledge, the
// controllers take it into service.
int PicNextVector(bool acknowledge);
// What the BIOS's handler for an unexpected hardware interrupt does: masks the line the vector
// belongs to and ends the interrupt, so a device nobody serves cannot hold the CPU.
void PicMaskAndEndOfInterrupt(int vector);
void PicReset();

// Request lines 0..15 as raised by the devices (bit n = IRQ n).
std::uint16_t UartIrqLines();
void UartReset();
// What an access to a card's register was: none of its ports, a plain access, a status read (a
// poll), a byte sent (progress, which ends a run of polls).
enum class Access : std::uint8_t { kNotHere, kDone, kPoll, kProgress };
Access UartRead(std::uint16_t port, std::uint8_t& value);
Access UartWrite(std::uint16_t port, std::uint8_t value);
// The sender's every-byte accesses when they change nothing but the card's own registers and
// the run of polls (see QuietBus): true when done, false when the access must take the whole
// way (UartRead, UartWrite), which does the same and everything else besides. The rule that binds
// both ways is written at UartRead (uart16550.cpp), and checked by pc_uart_ways_test.
bool UartQuietRead(std::uint16_t port, std::uint8_t& value);
bool UartQuietWrite(std::uint16_t port, std::uint8_t value);

// ---- The lines' news ------------------------------------------------------------------------
// Raised by RequestService from any thread; the program thread takes the news (each line's
// service hook) at its next port access, wait or clock read, then delivers what it raised.
// The one flag other threads write, on a cache line of its own, away from the machine's state.
struct alignas(64) News {
  std::atomic<bool> wanted{false};
};
extern News news;
void ServiceLines();
inline void TakeNews() {
  if (news.wanted.load(std::memory_order_acquire)) ServiceLines();
}

// A poll counted within an access that has already looked at the news (ReportPoll looks first);
// a run long enough goes to the observer (a wait).
extern int polls, pollsBeforeWait;
extern unsigned watched;
void EndOfPollRun();
inline void CountPoll(PollOf what) {
  watched |= static_cast<unsigned>(what);
  if (++polls >= pollsBeforeWait) EndOfPollRun();
}
// A status poll that does not end the run (the run's end is a wait: the whole way).
inline bool QuietPoll() {
  if (polls + 1 >= pollsBeforeWait) return false;
  watched |= static_cast<unsigned>(PollOf::kState);
  ++polls;
  return true;
}
// Something new: the run of polls starts again.
inline void CountActivity() {
  polls = 0;
  watched = 0;
}

// Recomputes whether an interrupt is waiting for delivery.
void UpdateInterruptRequest();
// Delivers waiting interrupts to their handlers while interrupts are enabled and no handler
// runs. Called after anything that may have raised a request: after every register access, so
// the test whether anything waits is inline.
void DeliverWaitingInterrupts();
inline void DeliverInterrupts() {
  if (busFlags.interruptWaiting) DeliverWaitingInterrupts();
}
// True while an interrupt handler runs.
extern bool inHandler;
inline bool InInterruptHandler() {
  return inHandler;
}
// Nothing for an access to do but its own: no news to take, no access log, no interrupt waiting.
// The sender's every-byte accesses and the handler's reads of each byte then go the short way
// (UartQuietRead, UartQuietWrite), on the same registers.
inline bool QuietBus() {
  return !news.wanted.load(std::memory_order_relaxed) && !BusFlagsRaised();
}
void InterruptsReset();

}  // namespace quenlow::pc::detail
namespace pc = quenlow::pc;
