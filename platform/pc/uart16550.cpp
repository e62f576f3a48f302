// The 16550 UART model. Interrupt identification is derived from the registers in one place
// (Identify), never tracked piecemeal.
#include "platform/pc/uart16550.h"

#include <atomic>

#include "platform/big_data.h"
#include "platform/pc/machine_internal.h"
#include "platform/pc/port_bus.h"

namespace quenlow::pc {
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
  // The bytes THR takes for certain, as the line last granted them, counted down by each byte
  // sent: the sender's status reads need not ask the line for every byte.
  int txRoom = 0;
  // The line's modem lines are asked again at the next MSR read (news came, or room was granted
  // again, which CTS may follow).
  bool linesStale = true;
};
Uart uarts[kComs];

int Capacity(const Uart& u) {
  return u.fifoOn ? kUartFifoSize : 1;
}

// A line without the hook always has room; it is asked again after this many bytes.
constexpr int kRoomWithoutHook = 1 << 30;

// Room for another byte: the line is asked only once what it granted is used.
bool CanTransmit(Uart& u) {
  if (u.txRoom > 0) return true;
  u.txRoom = u.line.transmitRoom ? u.line.transmitRoom(u.line.context) : kRoomWithoutHook;
  if (u.txRoom <= 0) return false;
  u.linesStale = true;  // CTS may come back with the room
  return true;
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
  u.linesStale = false;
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

std::uint8_t PopReceived(Uart& u) {
  if (u.rxCount == 0) return u.lastRbr;
  u.lastRbr = u.rx[u.rxStart];
  u.rxStart = (u.rxStart + 1) % kUartFifoSize;
  --u.rxCount;
  if (u.line.receiveRoom) {
    u.line.receiveRoom(u.line.context);
  }
  return u.lastRbr;
}

void ClearReceived(Uart& u) {
  u.rxStart = u.rxCount = 0;
  if (u.line.receiveRoom) {
    u.line.receiveRoom(u.line.context);
  }
}

// The present cards by port >> 3, for every port (a card's eight registers share an entry):
// the sender's every byte is four accesses, so no search and no bounds test.
QUENLOW_BIG_DATA Uart* cardAt[0x10000 >> 3] = {};

Uart* Find(std::uint16_t port) {
  return cardAt[port >> 3];
}

void NoteCard(int index) {
  cardAt[kBases[index] >> 3] = uarts[index].present ? &uarts[index] : nullptr;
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

namespace {

// The registers the sender does not read for every byte.
[[gnu::noinline]] Access ReadOther(Uart& u, int offset, std::uint8_t& value) {
  bool dlab = u.lcr & kLcrDlab;
  switch (offset) {
    case kUartRbrThr:
      value = dlab ? u.dll : PopReceived(u);
      // Taking the last byte can change a request (below the trigger level the FIFO still
      // asks, with the time-out).
      if (u.rxCount == 0) UpdateInterruptRequest();
      break;
    case kUartIer:
      value = dlab ? u.dlm : u.ier;
      break;
    case kUartIirFcr: {
      std::uint8_t id = Identify(u);
      if (id == kIirThre) u.threPending = false;
      value = static_cast<std::uint8_t>(id | (u.fifoOn ? 0xC0 : 0));
      UpdateInterruptRequest();  // reading IIR ends the THRE interrupt
      break;
    }
    case kUartLcr:
      value = u.lcr;
      break;
    default:
      value = u.scr;
  }
  return Access::kDone;
}

// The registers the sender does not write for every byte.
[[gnu::noinline]] Access WriteOther(Uart& u, int offset, std::uint8_t value) {
  bool dlab = u.lcr & kLcrDlab;
  switch (offset) {
    case kUartRbrThr:  // with DLAB (THR itself is the sender's)
      u.dll = value;
      break;
    case kUartIer:
      if (dlab) {
        u.dlm = value;
      } else {
        // Enabling the THRE interrupt while the transmitter is empty raises it at once.
        if ((value & kIerThre) && !(u.ier & kIerThre)) u.threPending = CanTransmit(u);
        u.ier = value & 0x0F;
      }
      break;
    case kUartIirFcr: {
      bool on = value & 0x01;
      if (on != u.fifoOn || (value & 0x02)) ClearReceived(u);
      u.fifoOn = on;
      u.trigger = kTriggerLevels[value >> 6];
      break;
    }
    case kUartLcr:
      u.lcr = value;
      if (!(value & kLcrDlab) && u.line.lineFormat) {
        u.line.lineFormat(u.line.context, static_cast<std::uint16_t>(u.dll | (u.dlm << 8)), value);
      }
      break;
    case kUartMcr:
      u.mcr = value & 0x1F;
      if (u.line.modemControl) u.line.modemControl(u.line.context, u.mcr);
      NoteModemLines(u);
      break;
    case kUartLsr:
    case kUartMsr:
      return Access::kDone;  // read-only on the PC's cards
    default:
      u.scr = value;
      return Access::kDone;
  }
  UpdateInterruptRequest();
  return Access::kDone;
}

}  // namespace

// LSR as read: the read clears the overrun.
std::uint8_t ReadLsr(Uart& u, bool room) {
  std::uint8_t value =
      static_cast<std::uint8_t>((u.rxCount ? kLsrDataReady : 0) | (u.overrun ? kLsrOverrun : 0) |
                                (room ? kLsrThre | kLsrTemt : 0));
  u.overrun = false;
  return value;
}

// Two ways reach these registers. The whole way (UartRead, UartWrite, called by the bus after
// it took the lines' news, and followed by the delivery of what the access raised) does
// everything; the short way (UartQuietRead, UartQuietWrite, called straight from PortIn and
// PortOut when no news, no access log and no interrupt waits) does only the sender's and the
// handler's every-byte accesses, and only when nothing but the card's own registers and the run
// of polls changes. The rule for changing either: the short way does exactly what the whole way
// does, or refuses (returns false, and the whole way runs). Every value read, every call to the
// line, every poll counted, every interrupt raised must come out the same: the unit test
// pc_uart_ways_test and the fuzz target uart_ways_fuzz play runs of accesses both ways and
// compare all of it.
//
// The sender's reads for every byte (LSR, MCR, and MSR with CTS flow) come first.
Access UartRead(std::uint16_t port, std::uint8_t& value) {
  Uart* u = Find(port);
  if (!u) return Access::kNotHere;
  int offset = port & 7;
  if (offset == kUartLsr) {
    value = ReadLsr(*u, CanTransmit(*u));
    return Access::kPoll;
  }
  if (offset == kUartMcr) {
    value = u->mcr;
    return Access::kDone;
  }
  if (offset == kUartMsr) {
    // The lines change only with news, except CTS, which follows the room on host lines:
    // asked again when news came or the room is used up.
    if (u->linesStale || u->txRoom <= 0) NoteModemLines(*u);
    value = static_cast<std::uint8_t>(u->msrSeen | u->msrDelta);
    if (u->msrDelta) {
      u->msrDelta = 0;
      UpdateInterruptRequest();  // the modem-status interrupt ends with the read
    }
    return Access::kPoll;
  }
  return ReadOther(*u, offset, value);
}

// A status read as a poll: the main flow's, short of the run's end (a handler's reads are no
// polls).
bool QuietStatusRead() {
  return InInterruptHandler() || QuietPoll();
}

// The short way of a read: it must do exactly what UartRead does, or refuse (see UartRead).
// The every-byte reads where nothing happens but the read: the sender's status (room granted,
// no news of the modem lines, no delta to clear, the run of polls short of its end) and the
// handler's taking of a byte that is not the FIFO's last (the request stays as it is).
bool UartQuietRead(std::uint16_t port, std::uint8_t& value) {
  Uart* u = Find(port);
  if (!u) return false;
  switch (port & 7) {
    case kUartMcr:
      value = u->mcr;
      return true;
    case kUartLsr:
      if (u->txRoom <= 0 || !QuietStatusRead()) return false;
      value = ReadLsr(*u, true);
      return true;
    case kUartMsr:
      if (u->linesStale || u->txRoom <= 0 || u->msrDelta || !QuietStatusRead()) return false;
      value = u->msrSeen;
      return true;
    case kUartRbrThr:
      if ((u->lcr & kLcrDlab) || u->rxCount < 2) return false;
      value = PopReceived(*u);
      return true;
    default:
      return false;
  }
}

// The sender's every-byte writes where nothing happens but the write: MCR as it is, and THR
// with the THRE interrupt off (no request changes) to the line.
bool UartQuietWrite(std::uint16_t port, std::uint8_t value) {
  Uart* u = Find(port);
  if (!u) return false;
  switch (port & 7) {
    case kUartMcr:
      return (value & 0x1F) == u->mcr;
    case kUartRbrThr:
      if ((u->lcr & kLcrDlab) || (u->ier & kIerThre) || (u->mcr & kMcrLoop) || !u->line.transmit)
        return false;
      u->line.transmit(u->line.context, value);
      if (u->txRoom > 0) --u->txRoom;
      u->threPending = false;
      if (!InInterruptHandler()) CountActivity();  // a byte sent ends a run of polls
      return true;
    default:
      return false;
  }
}

// The whole way of a write; the short way (UartQuietWrite) must match it: see UartRead.
// The sender's writes for every byte (THR, and MCR with the bits it already has) come first.
Access UartWrite(std::uint16_t port, std::uint8_t value) {
  Uart* u = Find(port);
  if (!u) return Access::kNotHere;
  int offset = port & 7;
  if (offset == kUartRbrThr && !(u->lcr & kLcrDlab)) {
    if (u->line.transmit && !(u->mcr & kMcrLoop)) {
      u->line.transmit(u->line.context, value);
      if (u->txRoom > 0) --u->txRoom;
    }
    // The THRE interrupt, when enabled, follows the room for the next byte.
    if (u->ier & kIerThre) {
      u->threPending = CanTransmit(*u);
      UpdateInterruptRequest();
    } else {
      u->threPending = false;
    }
    return Access::kProgress;  // a byte sent ends a run of polls
  }
  // The sender sets the same bits before every byte: nothing happens.
  if (offset == kUartMcr && (value & 0x1F) == u->mcr) return Access::kDone;
  return WriteOther(*u, offset, value);
}

void UartReset() {
  for (int i = 0; i < kComs; ++i) {
    uarts[i] = Uart{};
    NoteCard(i);
  }
}

News news;

// Each line's news, then what it raised; the flag goes down first, so news that comes meanwhile
// raises it again and is taken at the next look.
void ServiceLines() {
  static bool servicing = false;
  if (servicing) return;  // a handler's register access within a line's service
  servicing = true;
  // Taken down with a read of its latest value: news raised after this raises it again, news
  // raised before is seen in full (acquire).
  news.wanted.exchange(false, std::memory_order_acq_rel);
  for (Uart& u : uarts)
    if (u.present && u.line.service) u.line.service(u.line.context);
  servicing = false;
  DeliverInterrupts();
}

}  // namespace detail

using namespace detail;

std::uint16_t ComBase(int com) {
  return com >= 1 && com <= kComs ? kBases[com - 1] : 0;
}

void AttachUartLine(int com, const UartLine& line) {
  Uart* u = ByCom(com);
  if (u) {
    u->line = line;
    u->present = true;
    PowerOn(*u, com);
    NoteCard(com - 1);
    UpdateInterruptRequest();
  }
  RequestService();  // what the line has already
}

void DetachUartLine(int com) {
  Uart* u = ByCom(com);
  if (u) {
    *u = Uart{};
    NoteCard(com - 1);
    UpdateInterruptRequest();
  }
}

void SetUartIrq(int com, int irq) {
  Uart* u = ByCom(com);
  if (u && irq >= 0 && irq <= 15) u->irq = irq;
  UpdateInterruptRequest();
}

int UartReceiveRoom(int com) {
  Uart* u = ByCom(com);
  return u && u->present ? Capacity(*u) - u->rxCount : 0;
}

int UartReceive(int com, const std::uint8_t* bytes, int count) {
  int taken = 0;
  Uart* u = ByCom(com);
  if (!u || !u->present) return 0;
  while (taken < count && u->rxCount < Capacity(*u)) {
    u->rx[(u->rxStart + u->rxCount) % kUartFifoSize] = bytes[taken++];
    ++u->rxCount;
  }
  UpdateInterruptRequest();
  DeliverInterrupts();
  return taken;
}

void UartModemLinesChanged(int com) {
  Uart* u = ByCom(com);
  if (!u || !u->present) return;
  NoteModemLines(*u);
  UpdateInterruptRequest();
  DeliverInterrupts();
}

void RequestService() {
  news.wanted.store(true, std::memory_order_release);
}

}  // namespace quenlow::pc
