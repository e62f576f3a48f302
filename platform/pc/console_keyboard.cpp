// The console's keyboard: a queue of key bytes (an extended key is 0 then its scan code) that
// the host's terminal or a test fills, and line input with editing.
#include "platform/console.h"
#include "platform/pc/idle_observer.h"
#include "platform/pc/screen.h"

namespace quenlow::crt {
namespace {

// Holds far more than the PC's 15 keys, so a test can queue a whole typed line.
constexpr unsigned kQueueSize = 512;
constexpr std::uint8_t kCtrlZ = 0x1A;
// How long a read blocks per round while nothing is typed; a key ends the wait at once, and the
// host's deadlines (a lone Esc's timeout) end it sooner.
constexpr int kReadWaitMs = 1000;

std::uint8_t queue[kQueueSize];
unsigned head = 0, tail = 0;  // tail - head bytes waiting
bool ended = false;
void (*pump)() = nullptr;

bool QueueEmpty() {
  return head == tail;
}

void Put(std::uint8_t b) {
  if (tail - head < kQueueSize) queue[tail++ % kQueueSize] = b;
}

bool HasRoomFor(unsigned n) {
  return kQueueSize - (tail - head) >= n;
}

void Pump() {
  if (pump) pump();
}

}  // namespace

void ResetKeyboardForTest() {
  head = tail = 0;
  ended = false;
}

bool KeyPressed() {
  Pump();
  if (!QueueEmpty()) {
    pc::ReportActivity();
    return true;
  }
  pc::ReportPoll(pc::PollOf::kState);
  return false;
}

char ReadKey() {
  while (!KeyPressed()) {
    // Nothing will ever come: a wait here would never end. DOS's end-of-input byte lets the
    // caller see it, the way a console read at the end of redirected input does.
    if (ended) return static_cast<char>(kCtrlZ);
    pc::ReportWait(kReadWaitMs);
  }
  return static_cast<char>(queue[head++ % kQueueSize]);
}

bool ReadLine(Str255& line) {
  line.clear();
  bool typed = false;
  for (;;) {
    if (!KeyPressed() && ended) return typed;
    std::uint8_t key = static_cast<std::uint8_t>(ReadKey());
    typed = true;
    if (key == 0) {
      ReadKey();  // extended keys do not edit the line
      continue;
    }
    if (key == '\r') {
      Write("\r\n");
      return true;
    }
    if (key == 0x08) {
      if (!line.empty()) {
        line.truncate(line.size() - 1);
        Write("\b \b");
      }
      continue;
    }
    if (key == 0x1B) {
      while (!line.empty()) {
        line.truncate(line.size() - 1);
        Write("\b \b");
      }
      continue;
    }
    if (line.size() < Str255::kMax && key >= 0x20) {
      line.push_back(static_cast<char>(key));
      WriteChar(static_cast<char>(key));
    }
  }
}

void PushKey(std::uint8_t ch) {
  if (ch == 0) return;  // 0 only ever starts an extended key
  Put(ch);
}

void PushExtendedKey(std::uint8_t scan) {
  if (!HasRoomFor(2)) return;
  Put(0);
  Put(scan);
}

void PushKeys(std::string_view text) {
  for (char c : text) PushKey(static_cast<std::uint8_t>(c));
}

void SetKeyboardEnded(bool e) {
  ended = e;
}

void DropTypedKeys() {
  head = tail;
}

}  // namespace quenlow::crt

namespace quenlow::pc {
void SetKeyboardPump(void (*fn)()) {
  crt::pump = fn;
}
}  // namespace quenlow::pc
