// The 16550 UART model. Interrupt identification is derived from the registers in one place
// (Identify), never tracked piecemeal.
#include "platform/pc/uart16550.h"

#include <atomic>
#include <mutex>

#include "platform/pc/machine_internal.h"
#include "platform/pc/port_bus.h"

namespace pc {
namespace detail {
namespace {

constexpr int kComs = 4;
constexpr std::uint16_t kBases[kComs] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kStandardIrq[kComs] = {4, 3, 4, 3};
constexpr std::uint8_t kTriggerLevels[4] = {1, 4, 8, 14};

// IIR values (low four bits) in priority order.
constexpr std::uint8_t kIirNone = 0x01, kIirLineStatus = 0x06, kIirReceived = 0x04,
                       kIirTimeout = 0x0C, kIirThre = 0x02, kIirModemStatus = 0x00;

struct Uart {
  bool present = false;
  UartLine line;
  int irq = 4;
  std::uint8_t ier = 0, lcr = 0, mcr = 0, scr = 0, dll = 0, dlm = 0;
  bool fifoOn = false;
  std::uint8_t trigger = 1;
  std::uint8_t rx[kUartFifoSize] = {};
  int rxStart = 0, rxCount = 0;
  std::uint8_t lastRbr = 0;
  bool overrun = false;
  bool threPending = false;  // the THRE interrupt until IIR reports it or THR is written
  std::uint8_t msrSeen = 0;  // modem lines as last reported, for the delta bits
  std::uint8_t msrDelta = 0;
};
Uart uarts[kComs];

// What the lock-free accesses read of each card, published under the machine lock after every
// access or change that may alter it: LCR, MCR, IER, MSR as last seen, and flags.
constexpr std::uint32_t kViewPresent = 1u << 0, kViewOverrun = 1u << 1, kViewReceived = 1u << 2,
                        kViewMsrDelta = 1u << 3;
std::atomic<std::uint32_t> views[kComs];

std::uint32_t ViewOf(const Uart& u) {
  std::uint32_t flags = (u.present ? kViewPresent : 0) | (u.overrun ? kViewOverrun : 0) |
                        (u.rxCount > 0 ? kViewReceived : 0) | (u.msrDelta ? kViewMsrDelta : 0);
  return flags | static_cast<std::uint32_t>(u.lcr) << 8 | static_cast<std::uint32_t>(u.mcr) << 16 |
         static_cast<std::uint32_t>(u.ier) << 24 | (u.msrSeen & 0xF0u);
}

// Under the machine lock, after a change.
void Publish(const Uart& u) {
  views[&u - uarts].store(ViewOf(u), std::memory_order_relaxed);
}

struct View {
  std::uint32_t word;
  bool Has(std::uint32_t flag) const { return word & flag; }
  std::uint8_t Lcr() const { return static_cast<std::uint8_t>(word >> 8); }
  std::uint8_t Mcr() const { return static_cast<std::uint8_t>(word >> 16); }
  std::uint8_t Ier() const { return static_cast<std::uint8_t>(word >> 24); }
  // msrSeen's high nibble holds the lines (the low nibble of MSR is the delta bits).
  std::uint8_t MsrSeen() const { return static_cast<std::uint8_t>(word & 0xF0); }
};

int Capacity(const Uart& u) {
  return u.fifoOn ? kUartFifoSize : 1;
}

bool CanTransmit(const Uart& u) {
  return u.line.canTransmit ? u.line.canTransmit(u.line.context) : true;
}

// The lines as the line behind the card reports them (no loopback).
std::uint8_t LineModemLines(const UartLine& line) {
  return line.modemLines ? static_cast<std::uint8_t>(line.modemLines(line.context) & 0xF0)
                         : static_cast<std::uint8_t>(kMsrCts | kMsrDsr | kMsrDcd);
}

std::uint8_t ModemLines(const Uart& u) {
  if (u.mcr & kMcrLoop) {  // loopback: the outputs come back as inputs
    return static_cast<std::uint8_t>(
        ((u.mcr & kMcrRts) ? kMsrCts : 0) | ((u.mcr & kMcrDtr) ? kMsrDsr : 0) |
        ((u.mcr & kMcrOut1) ? kMsrRi : 0) | ((u.mcr & kMcrOut2) ? kMsrDcd : 0));
  }
  return LineModemLines(u.line);
}

// Folds changes of the modem lines into the delta bits (DCTS, DDSR, TERI, DDCD).
void NoteModemLines(Uart& u) {
  std::uint8_t now = ModemLines(u);
  std::uint8_t changed = now ^ u.msrSeen;
  if (changed & kMsrCts) u.msrDelta |= 0x01;
  if (changed & kMsrDsr) u.msrDelta |= 0x02;
  if ((changed & kMsrRi) && !(now & kMsrRi)) u.msrDelta |= 0x04;  // trailing edge only
  if (changed & kMsrDcd) u.msrDelta |= 0x08;
  u.msrSeen = now;
}

std::uint8_t Identify(const Uart& u) {
  if ((u.ier & kIerLineStatus) && u.overrun) return kIirLineStatus;
  if ((u.ier & kIerReceived) && u.rxCount > 0) {
    // Below the trigger level the 16550 reports a character time-out; the model has no
    // character timing, so the time-out is taken as already passed.
    return (!u.fifoOn || u.rxCount >= u.trigger) ? kIirReceived : kIirTimeout;
  }
  if ((u.ier & kIerThre) && u.threPending) return kIirThre;
  if ((u.ier & kIerModemStatus) && u.msrDelta) return kIirModemStatus;
  return kIirNone;
}

// The card drives its IRQ line only while OUT2 is on (the PC serial card's gate).
bool IrqOut(const Uart& u) {
  return u.present && (u.mcr & kMcrOut2) && Identify(u) != kIirNone;
}

AfterUnlockWork afterUnlock;  // under the machine lock

// A hook ran: the line's after-unlock work is due once the access releases the lock.
void HookRan(const Uart& u) {
  if (u.line.afterUnlock) afterUnlock = {u.line.afterUnlock, u.line.context};
}

std::uint8_t PopReceived(Uart& u) {
  if (u.rxCount == 0) return u.lastRbr;
  u.lastRbr = u.rx[u.rxStart];
  u.rxStart = (u.rxStart + 1) % kUartFifoSize;
  --u.rxCount;
  if (u.line.receiveRoom) {
    u.line.receiveRoom(u.line.context);
    HookRan(u);
  }
  return u.lastRbr;
}

void ClearReceived(Uart& u) {
  u.rxStart = u.rxCount = 0;
  if (u.line.receiveRoom) {
    u.line.receiveRoom(u.line.context);
    HookRan(u);
  }
}

// The card whose eight ports hold this one, present or not (the sender asks for every byte).
Uart* CardAt(std::uint16_t port, int& offset) {
  for (int i = 0; i < kComs; ++i) {
    if ((port >> 3) == (kBases[i] >> 3)) {
      offset = port & 7;
      return &uarts[i];
    }
  }
  return nullptr;
}

// A card that is there at this port, for the locked accesses.
Uart* Find(std::uint16_t port, int& offset) {
  Uart* u = CardAt(port, offset);
  return u && u->present ? u : nullptr;
}

Uart* ByCom(int com) {
  return com >= 1 && com <= kComs ? &uarts[com - 1] : nullptr;
}

void PowerOn(Uart& u, int com) {
  UartLine line = u.line;
  bool present = u.present;
  u = Uart{};
  u.line = line;
  u.present = present;
  u.irq = kStandardIrq[com - 1];
  u.msrSeen = ModemLines(u);
}

}  // namespace

std::uint16_t UartIrqLines() {
  std::uint16_t lines = 0;
  for (const Uart& u : uarts)
    if (IrqOut(u)) lines |= static_cast<std::uint16_t>(1u << u.irq);
  return lines;
}

bool UartRead(std::uint16_t port, std::uint8_t& value) {
  int offset = 0;
  Uart* u = Find(port, offset);
  if (!u) return false;
  bool dlab = u->lcr & kLcrDlab;
  switch (offset) {
    case kUartRbrThr:
      value = dlab ? u->dll : PopReceived(*u);
      break;
    case kUartIer:
      value = dlab ? u->dlm : u->ier;
      break;
    case kUartIirFcr: {
      std::uint8_t id = Identify(*u);
      if (id == kIirThre) u->threPending = false;
      value = static_cast<std::uint8_t>(id | (u->fifoOn ? 0xC0 : 0));
      break;
    }
    case kUartLcr:
      value = u->lcr;
      break;
    case kUartMcr:
      value = u->mcr;
      break;
    case kUartLsr: {
      bool room = CanTransmit(*u);
      value = static_cast<std::uint8_t>((u->rxCount ? kLsrDataReady : 0) |
                                        (u->overrun ? kLsrOverrun : 0) |
                                        (room ? kLsrThre | kLsrTemt : 0));
      u->overrun = false;
      MarkPolled();
      break;
    }
    case kUartMsr:
      NoteModemLines(*u);
      value = static_cast<std::uint8_t>(u->msrSeen | u->msrDelta);
      if (u->msrDelta) {
        u->msrDelta = 0;
        UpdateInterruptRequest();  // the modem-status interrupt ends with the read
      }
      MarkPolled();
      break;
    default:
      value = u->scr;
  }
  // Only taking a byte or reading IIR (THRE) can change a request here.
  if (offset == kUartRbrThr || offset == kUartIirFcr) UpdateInterruptRequest();
  Publish(*u);
  return true;
}

bool UartWrite(std::uint16_t port, std::uint8_t value) {
  int offset = 0;
  Uart* u = Find(port, offset);
  if (!u) return false;
  bool dlab = u->lcr & kLcrDlab;
  switch (offset) {
    case kUartRbrThr:
      if (dlab) {
        u->dll = value;
      } else {
        if (u->line.transmit && !(u->mcr & kMcrLoop)) {
          u->line.transmit(u->line.context, value);
          HookRan(*u);
        }
        u->threPending = CanTransmit(*u);
        MarkProgress();
      }
      break;
    case kUartIer:
      if (dlab) {
        u->dlm = value;
      } else {
        // Enabling the THRE interrupt while the transmitter is empty raises it at once.
        if ((value & kIerThre) && !(u->ier & kIerThre)) u->threPending = CanTransmit(*u);
        u->ier = value & 0x0F;
      }
      break;
    case kUartIirFcr: {
      bool on = value & 0x01;
      if (on != u->fifoOn || (value & 0x02)) ClearReceived(*u);
      u->fifoOn = on;
      u->trigger = kTriggerLevels[value >> 6];
      break;
    }
    case kUartLcr:
      u->lcr = value;
      if (!(value & kLcrDlab) && u->line.lineFormat) {
        u->line.lineFormat(u->line.context, static_cast<std::uint16_t>(u->dll | (u->dlm << 8)),
                           value);
        HookRan(*u);
      }
      break;
    case kUartMcr:
      value &= 0x1F;
      if (value == u->mcr) return true;  // the sender sets the same bits before every byte
      u->mcr = value;
      if (u->line.modemControl) {
        u->line.modemControl(u->line.context, value);
        HookRan(*u);
      }
      NoteModemLines(*u);
      break;
    case kUartLsr:
    case kUartMsr:
      return true;  // read-only on the PC's cards
    default:
      u->scr = value;
      return true;
  }
  // A byte for THR changes a request only while the THRE interrupt is enabled.
  if (offset != kUartRbrThr || dlab || (u->ier & kIerThre)) UpdateInterruptRequest();
  Publish(*u);
  return true;
}

AfterUnlockWork TakeAfterUnlock() {
  AfterUnlockWork w = afterUnlock;
  afterUnlock = {};
  return w;
}

void UartReset() {
  bool took = HoldCpu();
  for (Uart& u : uarts) {
    u = Uart{};
    Publish(u);
  }
  ReleaseCpu(took);
}

FastAccess UartFastRead(std::uint16_t port, std::uint8_t& value) {
  int offset = 0;
  Uart* u = CardAt(port, offset);
  if (!u) return FastAccess::kLocked;
  View v{views[u - uarts].load(std::memory_order_relaxed)};
  if (!v.Has(kViewPresent) || (v.Mcr() & kMcrLoop)) return FastAccess::kLocked;
  switch (offset) {
    case kUartMcr:
      value = v.Mcr();
      return FastAccess::kDone;
    case kUartLsr:
      if (v.Has(kViewOverrun)) return FastAccess::kLocked;  // the read clears it
      value = static_cast<std::uint8_t>((v.Has(kViewReceived) ? kLsrDataReady : 0) |
                                        (CanTransmit(*u) ? kLsrThre | kLsrTemt : 0));
      return FastAccess::kPoll;
    case kUartMsr:
      // Only while the lines are as last seen and no delta bit waits: the read changes nothing.
      if (v.Has(kViewMsrDelta) || LineModemLines(u->line) != v.MsrSeen())
        return FastAccess::kLocked;
      value = v.MsrSeen();
      return FastAccess::kPoll;
    default:
      return FastAccess::kLocked;
  }
}

bool UartTransmitPort(std::uint16_t port) {
  int offset = 0;
  return CardAt(port, offset) && offset == kUartRbrThr;
}

FastAccess UartFastWrite(std::uint16_t port, std::uint8_t value, AfterUnlockWork& after) {
  int offset = 0;
  Uart* u = CardAt(port, offset);
  if (!u) return FastAccess::kLocked;
  View v{views[u - uarts].load(std::memory_order_relaxed)};
  if (!v.Has(kViewPresent) || (v.Mcr() & kMcrLoop)) return FastAccess::kLocked;
  switch (offset) {
    case kUartMcr:  // the same bits again: nothing happens
      return (value & 0x1F) == v.Mcr() ? FastAccess::kDone : FastAccess::kLocked;
    case kUartRbrThr:
      // With the THRE interrupt off the byte changes no register: only the line hears it. The
      // flow holds the CPU (the sender's CLI), so no other writer is at the line meanwhile.
      if ((v.Lcr() & kLcrDlab) || (v.Ier() & kIerThre) || !HoldsCpu()) return FastAccess::kLocked;
      if (u->line.transmit) {
        u->line.transmit(u->line.context, value);
        after = {u->line.afterUnlock, u->line.context};
      }
      return FastAccess::kProgress;
    default:
      return FastAccess::kLocked;
  }
}

}  // namespace detail

using namespace detail;

std::uint16_t ComBase(int com) {
  return com >= 1 && com <= kComs ? kBases[com - 1] : 0;
}

// A line's hooks change with the CPU held: no interrupt handler is then in a lock-free access.
void AttachUartLine(int com, const UartLine& line) {
  bool took = HoldCpu();
  {
    std::lock_guard<MachineLock> g(Machine());
    Uart* u = ByCom(com);
    if (u) {
      u->line = line;
      u->present = true;
      PowerOn(*u, com);
      Publish(*u);
      UpdateInterruptRequest();
    }
  }
  ReleaseCpu(took);
}

void DetachUartLine(int com) {
  bool took = HoldCpu();
  {
    std::lock_guard<MachineLock> g(Machine());
    Uart* u = ByCom(com);
    if (u) {
      *u = Uart{};
      Publish(*u);
      UpdateInterruptRequest();
    }
  }
  ReleaseCpu(took);
}

void SetUartIrq(int com, int irq) {
  std::lock_guard<MachineLock> g(Machine());
  Uart* u = ByCom(com);
  if (u && irq >= 0 && irq <= 15) u->irq = irq;
  UpdateInterruptRequest();
}

int UartReceiveRoom(int com) {
  std::lock_guard<MachineLock> g(Machine());
  Uart* u = ByCom(com);
  return u && u->present ? Capacity(*u) - u->rxCount : 0;
}

int UartReceive(int com, const std::uint8_t* bytes, int count) {
  int taken = 0;
  {
    std::lock_guard<MachineLock> g(Machine());
    Uart* u = ByCom(com);
    if (!u || !u->present) return 0;
    while (taken < count && u->rxCount < Capacity(*u)) {
      u->rx[(u->rxStart + u->rxCount) % kUartFifoSize] = bytes[taken++];
      ++u->rxCount;
    }
    Publish(*u);
    UpdateInterruptRequest();
  }
  DeliverInterrupts();
  return taken;
}

void UartModemLinesChanged(int com) {
  {
    std::lock_guard<MachineLock> g(Machine());
    Uart* u = ByCom(com);
    if (!u || !u->present) return;
    NoteModemLines(*u);
    Publish(*u);
    UpdateInterruptRequest();
  }
  DeliverInterrupts();
}

}  // namespace pc
