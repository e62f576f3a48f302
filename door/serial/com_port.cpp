// Port control: opening, closing and programming the UART.
#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "door/serial/com_state.h"
#include "platform/hardware.h"

namespace quenlow::com_detail {
ComState com;
}  // namespace quenlow::com_detail

using namespace com_detail;

namespace quenlow::detail {
namespace {

struct PortEntry {
  std::uint16_t base;
  std::uint16_t vector;
  std::uint16_t mask;
};
constexpr PortEntry kPorts[4] = {
    {0x3F8, 0x0C, 0x10},  // COM1, IRQ 4
    {0x2F8, 0x0B, 0x08},  // COM2, IRQ 3
    {0x3E8, 0x0C, 0x10},  // COM3, IRQ 4
    {0x2E8, 0x0B, 0x08},  // COM4, IRQ 3
};

}  // namespace

bool ComPortPresent(std::int16_t port) {
  if (port < 1 || port > 4) return false;
  // Where no card answers, every register reads FFh; a UART's line status never does.
  return pc::PortIn(static_cast<std::uint16_t>(kPorts[port - 1].base + kLsr)) != 0xFF;
}

void ComOpen(std::int16_t port) {
  if (door.portOpen || port < 1 || port > 4) return;
  std::int16_t irq = door.irqOverride;
  if (irq > 7) {
    door.irqOnSlave = 1;
    com.picBase = kPicSlave;
  } else {
    door.irqOnSlave = 0;
    com.picBase = kPicMaster;
  }
  const PortEntry& entry = kPorts[port - 1];
  com.uartBase = entry.base;
  if (irq == 0) {
    com.irqVector = entry.vector;
    com.picMask = entry.mask;
  } else {
    com.irqVector = static_cast<std::uint16_t>(irq <= 7 ? irq + 8 : irq + 0x68);
    com.picMask = static_cast<std::uint16_t>(1u << (irq % 8));
  }
  // Whatever the UART holds from before is read and forgotten.
  (void)In(kRbr);
  (void)In(kIir);

  pc::DisableInterrupts();
  com.savedIrqVector = pc::GetIntVec(static_cast<std::uint8_t>(com.irqVector));
  pc::SetIntVec(static_cast<std::uint8_t>(com.irqVector), ComInterrupt);
  com.rxHead = com.rxTail = 0;
  Out(kMcr, In(kMcr) | kMcrOut2 | kMcrDtr | kMcrRts);
  Out(kIer, kIerRxData);
  std::uint16_t imr = static_cast<std::uint16_t>(com.picBase + 1);
  pc::PortOut(imr, static_cast<std::uint8_t>(pc::PortIn(imr) & ~com.picMask));
  pc::EnableInterrupts();

  ComSetFifo(14);
  door.portOpen = 1;
}

void ComClose() {
  if (!door.portOpen) return;
  door.portOpen = 0;
  ComSetFifo(0);
  pc::DisableInterrupts();
  std::uint16_t imr = static_cast<std::uint16_t>(com.picBase + 1);
  pc::PortOut(imr, static_cast<std::uint8_t>(pc::PortIn(imr) | com.picMask));
  Out(kIer, 0x00);
  Out(kMcr, static_cast<std::uint8_t>(In(kMcr) & ~kMcrOut2));
  pc::SetIntVec(static_cast<std::uint8_t>(com.irqVector), com.savedIrqVector);
  pc::EnableInterrupts();
  // RTS off, DTR stays on: the BBS takes the caller back on a live line.
  Out(kMcr, static_cast<std::uint8_t>(In(kMcr) & ~kMcrRts));
}

void ComSetFifo(std::int16_t level) {
  std::uint8_t value;
  switch (level) {
    case 1:
      value = kFcrEnable;
      break;
    case 4:
      value = kFcrEnable | kFcrTrigger4;
      break;
    case 8:
      value = kFcrEnable | kFcrTrigger8;
      break;
    case 14:
      value = kFcrEnable | kFcrTrigger14;
      break;
    default:
      value = 0x00;
  }
  Out(kFcr, value);
}

void ComSetBaud(std::int32_t rate) {
  if (rate == 0) return;
  std::int32_t divisor = 115200 / rate;
  pc::DisableInterrupts();
  std::uint8_t saved = In(kLcr);
  Out(kLcr, saved | kLcrDlab);
  Out(kDll, static_cast<std::uint8_t>(divisor & 0xFF));
  Out(kDlm, static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
  Out(kLcr, saved);
  pc::EnableInterrupts();
}

void ComSetLine(std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits) {
  if (parity < 0 || parity > 2 || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2)
    return;
  std::uint8_t value = static_cast<std::uint8_t>(dataBits - 5);
  if (stopBits != 1) value |= kLcrTwoStopBits;
  if (parity == 2) value |= kLcrParityEnable;                   // odd
  if (parity == 1) value |= kLcrParityEnable | kLcrEvenParity;  // even
  pc::DisableInterrupts();
  Out(kLcr, value);
  pc::EnableInterrupts();
}

void ComSetup(std::int32_t rate, std::int16_t dataBits, std::int16_t parity,
              std::int16_t stopBits) {
  if (!door.portOpen) return;
  ComSetBaud(rate);
  ComSetLine(dataBits, parity, stopBits);
}

// With no port open (a local run, or a drop file's port outside 1..4) no port is touched and
// carrier reads as present: there is no line to lose, so a sysop trying the door locally with
// a connect rate in the drop file is not thrown out as a dropped caller.
bool ComCarrier() {
  if (!door.portOpen) return true;
  return (In(kMsr) & kMsrDcd) != 0;
}

void ComResetForTest() {
  com.uartBase = com.irqVector = com.picMask = com.picBase = 0;
  com.savedIrqVector = nullptr;
  com.rxHead = com.rxTail = 0;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
