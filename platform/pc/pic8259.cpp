// The PC's 8259 interrupt controller pair: the first at 20h/21h serves IRQ 0..7 on vectors
// 08h..0Fh, the second at A0h/A1h serves IRQ 8..15 on vectors 70h..77h through the first's
// IRQ 2. Fixed priority (IRQ 0 highest); an in-service line holds back itself and every line of
// lower priority until its end-of-interrupt command. Requests are level-sensitive: a device that
// still asserts its line after the EOI is served again.
#include "platform/pc/machine_internal.h"

namespace quenlow::pc::detail {
namespace {

struct Pic {
  std::uint8_t imr = 0xFF;
  std::uint8_t isr = 0;
  bool readIsr = false;  // OCW3 selects what a read of the command port returns
};
// At start the BIOS leaves the cascade line unmasked and every serial line masked.
constexpr std::uint8_t kMasterImrAtStart = 0xFB;
constexpr std::uint8_t kSlaveImrAtStart = 0xFF;
constexpr int kCascade = 2;

Pic master{kMasterImrAtStart};
Pic slave{kSlaveImrAtStart};

// The highest-priority line of pic that may interrupt now, or -1.
int Candidate(const Pic& pic, std::uint8_t requests) {
  for (int line = 0; line < 8; ++line) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
    if (pic.isr & bit) return -1;  // in service: it and everything below wait
    if ((requests & bit) && !(pic.imr & bit)) return line;
  }
  return -1;
}

void NonSpecificEoi(Pic& pic) {
  for (int line = 0; line < 8; ++line) {
    if (pic.isr & (1u << line)) {
      pic.isr = static_cast<std::uint8_t>(pic.isr & ~(1u << line));
      return;
    }
  }
}

bool Command(Pic& pic, std::uint8_t value) {
  if ((value & 0x18) == 0x08) {  // OCW3: read register select
    if (value & 0x02) pic.readIsr = value & 0x01;
    return true;
  }
  if (value & 0x10) return true;  // ICW1: the BIOS's set-up is kept; re-initialising is ignored
  if (value == 0x20) NonSpecificEoi(pic);
  if ((value & 0xF8) == 0x60) pic.isr = static_cast<std::uint8_t>(pic.isr & ~(1u << (value & 7)));
  return true;
}

}  // namespace

bool PicRead(std::uint16_t port, std::uint8_t& value) {
  // Only the request registers need the devices' lines; every UART access passes here first.
  switch (port) {
    case 0x20:
      value = master.readIsr ? master.isr : static_cast<std::uint8_t>(UartIrqLines() & 0xFF);
      return true;
    case 0x21:
      value = master.imr;
      return true;
    case 0xA0:
      value = slave.readIsr ? slave.isr : static_cast<std::uint8_t>(UartIrqLines() >> 8);
      return true;
    case 0xA1:
      value = slave.imr;
      return true;
  }
  return false;
}

bool PicWrite(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x20:
      return Command(master, value);
    case 0x21:
      master.imr = value;
      return true;
    case 0xA0:
      return Command(slave, value);
    case 0xA1:
      slave.imr = value;
      return true;
  }
  return false;
}

int PicNextVector(bool acknowledge) {
  std::uint16_t lines = UartIrqLines();
  std::uint8_t masterRequests = static_cast<std::uint8_t>(lines & 0xFF);
  int slaveLine = Candidate(slave, static_cast<std::uint8_t>(lines >> 8));
  if (slaveLine >= 0) masterRequests |= 1u << kCascade;
  int line = Candidate(master, masterRequests);
  if (line < 0) return -1;
  bool cascaded = line == kCascade && slaveLine >= 0;
  if (acknowledge) {
    master.isr |= static_cast<std::uint8_t>(1u << line);
    if (cascaded) slave.isr |= static_cast<std::uint8_t>(1u << slaveLine);
  }
  return cascaded ? 0x70 + slaveLine : 0x08 + line;
}

void PicMaskAndEndOfInterrupt(int vector) {
  if (vector >= 0x70 && vector <= 0x77) {
    slave.imr |= static_cast<std::uint8_t>(1u << (vector - 0x70));
    NonSpecificEoi(slave);
  } else {
    master.imr |= static_cast<std::uint8_t>(1u << (vector - 0x08));
  }
  NonSpecificEoi(master);
}

void PicReset() {
  master = Pic{kMasterImrAtStart};
  slave = Pic{kSlaveImrAtStart};
}

}  // namespace quenlow::pc::detail
