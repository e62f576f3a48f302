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

// Recomputes, under the machine lock, whether an interrupt is waiting for delivery.
void UpdateInterruptRequest();
// Delivers waiting interrupts to their handlers while this flow has interrupts enabled. Called
// with the machine lock NOT held, after anything that may have raised a request.
void DeliverInterrupts();
// True while the calling thread runs an interrupt handler.
bool InInterruptHandler();
void InterruptsReset();

// Set during a UART status read, so the bus can note the poll once the lock is released; a
// byte handed to THR is progress instead, which ends such a run of polls.
void MarkPolled();
void MarkProgress();

}  // namespace pc::detail
