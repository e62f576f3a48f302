// The PC model's I/O port bus: devices claim port ranges; a port where no card answers reads
// FFh and ignores writes. Only the program's thread makes accesses (the machine is its own).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/pc_layer.h"

namespace quenlow::pc {

// A device's port handlers, run within an access: they must not call PortIn, PortOut or
// anything else of the machine, and must not block.
using PortReader = std::uint8_t (*)(std::uint16_t port);
using PortWriter = void (*)(std::uint16_t port, std::uint8_t value);

// Attaches a device to the ports first..last (inclusive). Devices attached here stay on the bus
// across ResetMachineForTest. False when the range overlaps another device or the bus is full.
bool AttachPorts(std::uint16_t first, std::uint16_t last, PortReader read, PortWriter write);
// Removes the device whose range starts at first.
void DetachPorts(std::uint16_t first);

// ---- The access log, for tests that assert the exact order of register accesses -------------
enum class BusEventKind : std::uint8_t { kIn, kOut, kCli, kSti, kSetVector };
struct BusEvent {
  BusEventKind kind;
  std::uint16_t port;  // the port, or the vector number for kSetVector
  std::uint8_t value;  // the byte read or written
};
// Starts (and empties) or stops the log. It keeps the first 4096 events.
void SetAccessLog(bool on);
// The events logged so far, taken away.
std::vector<BusEvent> TakeAccessLog();

}  // namespace quenlow::pc
namespace pc = quenlow::pc;
