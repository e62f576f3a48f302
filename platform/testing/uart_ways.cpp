#include "platform/testing/uart_ways.h"

#include <cstdio>
#include <string>

#include "platform/hardware.h"
#include "platform/pc/idle_observer.h"
#include "platform/pc/machine.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/uart16550.h"

namespace quenlow::testing_support {
namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kNoCard = 0x2F8;  // COM2: no card in these runs
constexpr std::uint8_t kIrq4Vector = 0x0C;

// The line behind COM1, as a host line behaves: room granted and used, modem lines that change
// only with news or with the room, received bytes that wait for the FIFO's room.
struct Line {
  int room = 16;
  std::uint8_t lines = pc::kMsrCts | pc::kMsrDsr | pc::kMsrDcd;
  bool linesChanged = false;
  std::uint8_t waiting[256] = {};
  int waitingCount = 0;
};
Line line;

// What one run observed, in order.
std::string trace;
long accesses = 0;
std::uint8_t handlerMode = 0;
int handlerRuns = 0;  // since the last step of the run

void Note(char what, unsigned a = 0, unsigned b = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%X,%X ", what, a, b);
  trace += text;
}

std::uint8_t In(std::uint16_t port) {
  ++accesses;
  std::uint8_t v = pc::PortIn(port);
  Note('i', port, v);
  return v;
}

void Out(std::uint16_t port, std::uint8_t v) {
  ++accesses;
  Note('o', port, v);
  pc::PortOut(port, v);
}

void Transmit(void*, std::uint8_t byte) {
  Note('T', byte);
  if (line.room > 0) --line.room;
}
int TransmitRoom(void*) {
  Note('R', static_cast<unsigned>(line.room));
  return line.room;
}
std::uint8_t ModemLines(void*) {
  // CTS follows the room, as on a host line whose output ring is full.
  std::uint8_t v =
      line.room > 0 ? line.lines : static_cast<std::uint8_t>(line.lines & ~pc::kMsrCts);
  Note('M', v);
  return v;
}
void ModemControl(void*, std::uint8_t mcr) {
  Note('C', mcr);
}
void LineFormat(void*, std::uint16_t divisor, std::uint8_t lcr) {
  Note('F', divisor, lcr);
}
void ReceiveRoom(void*) {
  Note('X');
}
void Service(void*) {
  Note('S', static_cast<unsigned>(line.waitingCount));
  if (line.linesChanged) {
    line.linesChanged = false;
    pc::UartModemLinesChanged(1);
  }
  int room = pc::UartReceiveRoom(1);
  int n = room < line.waitingCount ? room : line.waitingCount;
  if (n <= 0) return;
  int taken = pc::UartReceive(1, line.waiting, n);
  for (int i = taken; i < line.waitingCount; ++i) line.waiting[i - taken] = line.waiting[i];
  line.waitingCount -= taken;
  if (line.waitingCount > 0) pc::RequestService();  // the rest at the next look
}

// The door's handler, in one of the shapes a handler takes (the mode's bits): MSR looked at
// before or after taking every byte received, a byte sent or not, the interrupt ended at the
// 8259 early or late. Mode FFh is a faulty handler that leaves its cause standing
// (the bus stops it after many deliveries).
void Handler() {
  Note('H', handlerMode);
  In(kCom1 + pc::kUartIirFcr);
  if (++handlerRuns > 64) {  // a storm (the divisor latch open, a faulty mode): end it
    Out(kCom1 + pc::kUartLcr, 0x03);
    Out(kCom1 + pc::kUartIer, 0x00);
    Out(0x20, 0x20);
    return;
  }
  if (handlerMode == 0xFF) return;
  if (handlerMode & 8) Out(0x20, 0x20);
  if (handlerMode & 2) In(kCom1 + pc::kUartMsr);
  for (int i = 0; i < 20 && (In(kCom1 + pc::kUartLsr) & pc::kLsrDataReady); ++i)
    In(kCom1 + pc::kUartRbrThr);
  if (!(handlerMode & 2)) In(kCom1 + pc::kUartMsr);
  if (handlerMode & 4) Out(kCom1 + pc::kUartRbrThr, handlerMode);
  if (!(handlerMode & 8)) Out(0x20, 0x20);
}

void PollRun(unsigned what) {
  Note('P', what);
}
void Wait(int ms) {
  Note('W', static_cast<unsigned>(ms));
}

// The card and the 8259 at the end of the run, read the whole way in both runs.
void NoteFinalState() {
  pc::SetAccessLog(true);
  for (int offset :
       {pc::kUartIer, pc::kUartLcr, pc::kUartMcr, pc::kUartMsr, pc::kUartLsr, pc::kUartIirFcr})
    Note('s', static_cast<unsigned>(offset),
         pc::PortIn(static_cast<std::uint16_t>(kCom1 + offset)));
  pc::PortOut(0x20, 0x0A);
  Note('s', 0x100, pc::PortIn(0x20));  // IRR
  pc::PortOut(0x20, 0x0B);
  Note('s', 0x101, pc::PortIn(0x20));  // ISR
  Note('s', 0x102, pc::PortIn(0x21));  // IMR
  Note('s', 0x103, pc::InterruptsEnabled());
  Note('s', 0x104, static_cast<unsigned>(line.waitingCount));
  pc::SetAccessLog(false);
}

struct Run {
  std::string trace;
  long accesses = 0;
  long wholeWay = 0;
};

Run Play(const std::uint8_t* data, std::size_t size, bool wholeWay) {
  pc::ResetMachineForTest();
  pc::ReportActivity();  // no run of polls carried over from before
  line = Line{};
  trace.clear();
  accesses = 0;
  handlerMode = 1;
  pc::UartLine hooks;
  hooks.transmit = Transmit;
  hooks.transmitRoom = TransmitRoom;
  hooks.modemLines = ModemLines;
  hooks.modemControl = ModemControl;
  hooks.lineFormat = LineFormat;
  hooks.receiveRoom = ReceiveRoom;
  hooks.service = Service;
  pc::AttachUartLine(1, hooks);
  pc::SetIdleObserver({PollRun, Wait, 8});
  pc::SetIntVec(kIrq4Vector, Handler);
  pc::SetAccessLog(wholeWay);
  Out(0x21, 0xEF);  // IRQ 4 let through, so that most runs meet the handler
  long wholeBefore = pc::WholeWayAccessesForTest();
  accesses = 0;

  std::size_t i = 0;
  auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    std::uint8_t op = next();
    std::uint8_t arg = next();
    handlerRuns = 0;
    switch (op % 16) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5: {  // the sender's every-byte reads
        static constexpr int kHot[4] = {pc::kUartLsr, pc::kUartMsr, pc::kUartMcr, pc::kUartRbrThr};
        In(static_cast<std::uint16_t>(kCom1 + kHot[arg & 3]));
        break;
      }
      case 6:
      case 7: {  // the sender's every-byte writes: THR, or MCR (as it is, or changed)
        std::uint8_t v = next();
        Out(static_cast<std::uint16_t>(kCom1 + ((arg & 1) ? pc::kUartMcr : pc::kUartRbrThr)), v);
        break;
      }
      case 8:  // any register, of COM1 or of the empty COM2
        In(static_cast<std::uint16_t>(((arg & 0x80) ? kNoCard : kCom1) + (arg & 7)));
        break;
      case 9: {  // any register; the divisor latch left open only now and then
        std::uint8_t v = next();
        if ((arg & 7) == pc::kUartLcr && !(arg & 0x40)) v &= 0x7F;
        Out(static_cast<std::uint16_t>(((arg & 0x80) ? kNoCard : kCom1) + (arg & 7)), v);
        break;
      }
      case 10: {  // the caller sends bytes; they arrive as news
        int n = arg & 31;
        for (int k = 0; k < n && line.waitingCount < 256; ++k)
          line.waiting[line.waitingCount++] = next();
        pc::RequestService();
        break;
      }
      case 11:  // the line's room changes (its output ring drains or fills)
        line.room = arg & 31;
        break;
      case 12:  // the modem lines change, with news
        line.lines = arg & 0xF0;
        line.linesChanged = true;
        pc::RequestService();
        break;
      case 13:
        if (arg & 3)
          pc::EnableInterrupts();
        else
          pc::DisableInterrupts();
        break;
      case 14:  // the 8259: mask, end of interrupt, OCW3
        Out((arg & 1) ? 0x21 : 0x20, next());
        break;
      default:
        if (arg & 1)
          handlerMode = next();
        else
          pc::RequestService();  // news with nothing new
        break;
    }
  }
  long wholeWayTaken = pc::WholeWayAccessesForTest() - wholeBefore;
  NoteFinalState();
  Run r{trace, accesses, wholeWayTaken};
  pc::SetIdleObserver({});
  pc::ResetMachineForTest();
  return r;
}

}  // namespace

UartWaysResult CompareUartWays(const std::uint8_t* data, std::size_t size) {
  Run door = Play(data, size, false);
  Run whole = Play(data, size, true);
  UartWaysResult result;
  result.accesses = door.accesses;
  result.wholeWay = door.wholeWay;
  if (door.trace != whole.trace) {
    std::size_t at = 0;
    while (at < door.trace.size() && at < whole.trace.size() && door.trace[at] == whole.trace[at])
      ++at;
    std::size_t from = at > 120 ? at - 120 : 0;
    result.difference = "the short way parts from the whole way after: ..." +
                        door.trace.substr(from, at - from) +
                        "\n  short way: " + door.trace.substr(at, 80) +
                        "\n  whole way: " + whole.trace.substr(at, 80);
  }
  return result;
}

}  // namespace quenlow::testing_support
