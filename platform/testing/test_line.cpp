#include "platform/testing/test_line.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/idle.h"
#include "platform/pc/uart16550.h"

namespace quenlow::testing_support {
namespace {

struct TestLine {
  bool attached = false;
  int com = 0;
  bool carrier = true, cts = true;
  std::string sent;
  std::string waiting;  // the caller's bytes the UART has no room for yet
  unsigned mcr = 0, divisor = 0, lcr = 0;
  bool roomSignalled = false;
  bool modemNews = false;  // carrier or CTS changed from another thread
  std::thread::id owner;   // the program thread: the one that attached the line
};
// Tests may play the caller from helper threads, as a host line's thread does: the fields are
// guarded by their own lock, and a helper's bytes reach the UART at the program thread's next
// look (the service hook), never from the helper itself.
std::recursive_mutex lineLock;
TestLine lines[4];
TestLine* current = nullptr;

TestLine& Line(void* c) {
  return *static_cast<TestLine*>(c);
}

void Transmit(void* c, std::uint8_t byte) {
  std::lock_guard<std::recursive_mutex> g(lineLock);
  Line(c).sent.push_back(static_cast<char>(byte));
}
std::uint8_t ModemLines(void* c) {
  std::lock_guard<std::recursive_mutex> g(lineLock);
  TestLine& l = Line(c);
  return static_cast<std::uint8_t>(pc::kMsrDsr | (l.carrier ? pc::kMsrDcd : 0) |
                                   (l.cts ? pc::kMsrCts : 0));
}
void ModemControl(void* c, std::uint8_t mcr) {
  std::lock_guard<std::recursive_mutex> g(lineLock);
  Line(c).mcr = mcr;
}
void LineFormat(void* c, std::uint16_t divisor, std::uint8_t lcr) {
  std::lock_guard<std::recursive_mutex> g(lineLock);
  Line(c).divisor = divisor;
  Line(c).lcr = lcr;
}
void ReceiveRoom(void* c) {
  std::lock_guard<std::recursive_mutex> g(lineLock);
  Line(c).roomSignalled = true;
}

// Moves waiting bytes into the UART while it takes them. Each batch may run the door's handler,
// which reads RBR and so makes room for the next.
void Pump(TestLine& l) {
  for (;;) {
    std::string batch;
    {
      std::lock_guard<std::recursive_mutex> g(lineLock);
      if (l.waiting.empty()) return;
      batch = l.waiting;
      l.roomSignalled = false;
    }
    int taken = pc::UartReceive(l.com, reinterpret_cast<const std::uint8_t*>(batch.data()),
                                static_cast<int>(batch.size()));
    std::lock_guard<std::recursive_mutex> g(lineLock);
    l.waiting.erase(0, static_cast<std::size_t>(taken));
    if (taken == 0) return;  // the UART is full; the rest follows when it is read
  }
}

void PumpAll() {
  for (TestLine& l : lines)
    if (l.attached) Pump(l);
}

bool OnOwner(const TestLine& l) {
  return std::this_thread::get_id() == l.owner;
}

// The program thread's look: what helpers did since.
void Service(void* c) {
  TestLine& l = Line(c);
  bool news;
  {
    std::lock_guard<std::recursive_mutex> g(lineLock);
    news = l.modemNews;
    l.modemNews = false;
  }
  if (news) pc::UartModemLinesChanged(l.com);
  Pump(l);
}

// Carrier or CTS changed: at once on the program thread, at its next look from a helper.
void ModemLinesChanged(TestLine& l) {
  if (OnOwner(l)) {
    pc::UartModemLinesChanged(l.com);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> g(lineLock);
    l.modemNews = true;
  }
  pc::RequestService();
  idle::WakeUp();
}

}  // namespace

void AttachTestLine(int com) {
  if (com < 1 || com > 4) return;
  TestLine& l = lines[com - 1];
  {
    std::lock_guard<std::recursive_mutex> g(lineLock);
    l = TestLine{};
    l.attached = true;
    l.com = com;
    l.owner = std::this_thread::get_id();
    current = &l;
  }
  pc::UartLine hooks;
  hooks.context = &l;
  hooks.transmit = Transmit;
  hooks.modemLines = ModemLines;
  hooks.modemControl = ModemControl;
  hooks.lineFormat = LineFormat;
  hooks.receiveRoom = ReceiveRoom;
  hooks.service = Service;
  pc::AttachUartLine(com, hooks);
}

void TestLineReceive(std::string_view bytes) {
  TestLine* l;
  {
    std::lock_guard<std::recursive_mutex> g(lineLock);
    l = current;
    if (!l) return;
    l->waiting.append(bytes);
  }
  if (OnOwner(*l)) {
    Pump(*l);
  } else {
    pc::RequestService();
    idle::WakeUp();
  }
}

std::string TestLineTakeSent() {
  PumpAll();
  std::lock_guard<std::recursive_mutex> g(lineLock);
  std::string out;
  if (current) out.swap(current->sent);
  return out;
}

void TestLineSetCarrier(bool on) {
  {
    std::lock_guard<std::recursive_mutex> g(lineLock);
    if (!current) return;
    current->carrier = on;
  }
  ModemLinesChanged(*current);
}

void TestLineSetCts(bool on) {
  {
    std::lock_guard<std::recursive_mutex> g(lineLock);
    if (!current) return;
    current->cts = on;
  }
  ModemLinesChanged(*current);
}

std::size_t TestLineWaiting() {
  PumpAll();
  std::lock_guard<std::recursive_mutex> g(lineLock);
  return current ? current->waiting.size() : 0;
}

unsigned TestLineMcr() {
  std::lock_guard<std::recursive_mutex> g(lineLock);
  return current ? current->mcr : 0;
}
unsigned TestLineDivisor() {
  std::lock_guard<std::recursive_mutex> g(lineLock);
  return current ? current->divisor : 0;
}
unsigned TestLineLcr() {
  std::lock_guard<std::recursive_mutex> g(lineLock);
  return current ? current->lcr : 0;
}

void DetachTestLines() {
  for (int com = 1; com <= 4; ++com) {
    bool attached;
    {
      std::lock_guard<std::recursive_mutex> g(lineLock);
      attached = lines[com - 1].attached;
      lines[com - 1] = TestLine{};
    }
    if (attached) pc::DetachUartLine(com);
  }
  std::lock_guard<std::recursive_mutex> g(lineLock);
  current = nullptr;
}

}  // namespace quenlow::testing_support
