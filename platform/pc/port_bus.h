// The PC model's I/O port bus: devices claim port ranges; a port where no card answers reads
// FFh and ignores writes. Every access is atomic under the one machine lock, so a line thread
// and the main flow never see a register half updated.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/pc_layer.h"

namespace pc {

// A device's port handlers. They run under the machine lock: they must not call PortIn,
// PortOut or anything else of the machine, and must not block.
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

}  // namespace pc
