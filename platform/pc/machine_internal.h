// Internals shared by the machine's devices: the machine lock, the processor that runs
// interrupt handlers, and the hooks between bus, UARTs and interrupt controllers.
#pragma once

#ifndef QUENLOW_PC_LAYER
#error "the PC model's internals are its own: use its host-facing headers (uart16550.h, ...)"
#endif

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/hardware.h"
#include "platform/pc/port_bus.h"
#include "platform/spin_lock.h"

namespace pc::detail {

// The one machine lock: held only for one register access, never across a system call.
using MachineLock = platform::SpinLock;
MachineLock& Machine();

// Ports served by the machine itself (8259 pair, UARTs) come before the attached devices.
bool MachinePortRead(std::uint16_t port, std::uint8_t& value);
bool MachinePortWrite(std::uint16_t port, std::uint8_t value);
void LogEvent(pc::BusEventKind kind, std::uint16_t port, std::uint8_t value);
bool AccessLogOn();

// ---- Interrupt controllers (machine lock held) ------------------------------------------------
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
bool UartRead(std::uint16_t port, std::uint8_t& value);
bool UartWrite(std::uint16_t port, std::uint8_t value);
// The line work due after the access that ran a hook (taken under the lock, run after it).
struct AfterUnlockWork {
  void (*fn)(void* context) = nullptr;
  void* context = nullptr;
};
AfterUnlockWork TakeAfterUnlock();
// The sender's every-byte accesses without the machine lock (MCR, MSR and LSR read, MCR written
// unchanged, THR written while nothing but the line hears it), unless the access needs the lock
// after all. They read the registers' view that every locked change publishes, and the
// line's hooks, which change only while their changer holds the CPU.
enum class FastAccess : std::uint8_t {
  kLocked,    // the access needs the lock
  kDone,      // done: neither a poll nor a change
  kPoll,      // done: a status read (a poll)
  kProgress,  // done: a byte went to the line
};
FastAccess UartFastRead(std::uint16_t port, std::uint8_t& value);
FastAccess UartFastWrite(std::uint16_t port, std::uint8_t value, AfterUnlockWork& after);
// A port whose writes may reach a line's transmit hook (a card's THR): written with the CPU
// held, so that a line's writer never runs twice at once.
bool UartTransmitPort(std::uint16_t port);

// Recomputes, under the machine lock, whether an interrupt is waiting for delivery.
void UpdateInterruptRequest();
// Delivers waiting interrupts to their handlers while this flow has interrupts enabled. Called
// with the machine lock NOT held, after anything that may have raised a request: after every
// register access, so the test whether anything waits is inline.
extern std::atomic<bool> interruptWaiting;
void DeliverWaitingInterrupts();
inline void DeliverInterrupts() {
  if (interruptWaiting.load(std::memory_order_acquire)) DeliverWaitingInterrupts();
}
// True while the calling thread runs an interrupt handler.
bool InInterruptHandler();
void InterruptsReset();
// The CPU held around a change of what the lock-free accesses read (a line's hooks), so that no
// interrupt handler is in one meanwhile; true when this call took it (and must give it back).
bool HoldCpu();
void ReleaseCpu(bool took);
// True while the calling thread has the CPU (interrupts off, or in a handler).
bool HoldsCpu();

// Set during a UART status read, so the bus can note the poll once the lock is released; a
// byte handed to THR is progress instead, which ends such a run of polls.
void MarkPolled();
void MarkProgress();

}  // namespace pc::detail
