#include "door/input/read_key.h"

#include "door/core/door_info.h"
#include "door/input/caller_bytes.h"
#include "door/input/guarded_wait.h"
#include "door/input/local_keys.h"
#include "door/nodes/node_messages.h"
#include "platform/clock/clock.h"

namespace quenlow::detail {
namespace {

constexpr std::uint8_t kEsc = 27;

constexpr DoorKey kNoKey{DoorKeyKind::kNone, 0};
constexpr DoorKey kEscapeKey{DoorKeyKind::kEscape, kEsc};

DoorKey Kind(DoorKeyKind kind) {
  return DoorKey{kind, 0};
}

DoorKeyKind FunctionKey(int n) {  // 1..12
  return static_cast<DoorKeyKind>(static_cast<int>(DoorKeyKind::kF1) + n - 1);
}

struct ScanKind {
  std::uint8_t scan;
  DoorKeyKind kind;
};

constexpr ScanKind kScanKinds[] = {
    {0x48, DoorKeyKind::kUp},     {0x50, DoorKeyKind::kDown},     {0x4B, DoorKeyKind::kLeft},
    {0x4D, DoorKeyKind::kRight},  {0x47, DoorKeyKind::kHome},     {0x4F, DoorKeyKind::kEnd},
    {0x49, DoorKeyKind::kPageUp}, {0x51, DoorKeyKind::kPageDown}, {0x52, DoorKeyKind::kInsert},
    {0x53, DoorKeyKind::kDelete}, {0x85, DoorKeyKind::kF11},      {0x86, DoorKeyKind::kF12},
};

// A node message ends a read when no key waits: keys first, so that a flood of messages never
// keeps the caller's keys from the door.
bool NodeMessageArrived(void*) {
  return DoorNodeMessageWaiting();
}

bool CallerByteArrived(void*) {
  return CallerByteWaiting();
}

// The next byte of a sequence, waiting up to the quiet time for it. The sysop's keys typed
// meanwhile are kept for the next read (a chat must not take the rest of the sequence).
bool NextSequenceByte(std::uint8_t& byte) {
  if (!CallerByteWaiting()) {
    GuardPolicy quiet{HotKeys::kDefer, OnCallEnd::kEndNow, WaitFor::kTime};
    if (GuardedWait(kEscQuietMs, quiet, CallerByteArrived).end != WaitEnd::kCondition) return false;
  }
  byte = ReadCallerByte();
  return true;
}

// The key of ESC [ params final, kNone when it is none.
DoorKeyKind CsiKind(int first, std::uint8_t final) {
  switch (final) {
    case 'A':
      return DoorKeyKind::kUp;
    case 'B':
      return DoorKeyKind::kDown;
    case 'C':
      return DoorKeyKind::kRight;
    case 'D':
      return DoorKeyKind::kLeft;
    case 'H':
      return DoorKeyKind::kHome;
    case 'F':
    case 'K':  // SyncTERM
      return DoorKeyKind::kEnd;
    case 'V':
      return DoorKeyKind::kPageUp;
    case 'U':
      return DoorKeyKind::kPageDown;
    case '@':
      return DoorKeyKind::kInsert;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':  // xterm's F1..F4 with a modifier: ESC [ 1 ; 2 P
      return FunctionKey(final - 'P' + 1);
    case '~':
      break;
    default:
      return DoorKeyKind::kNone;
  }
  switch (first) {
    case 1:
    case 7:
      return DoorKeyKind::kHome;
    case 2:
      return DoorKeyKind::kInsert;
    case 3:
      return DoorKeyKind::kDelete;
    case 4:
    case 8:
      return DoorKeyKind::kEnd;
    case 5:
      return DoorKeyKind::kPageUp;
    case 6:
      return DoorKeyKind::kPageDown;
    default:
      break;
  }
  if (first >= 11 && first <= 15) return FunctionKey(first - 10);
  if (first >= 17 && first <= 21) return FunctionKey(first - 11);
  if (first == 23 || first == 24) return FunctionKey(first - 12);
  return DoorKeyKind::kNone;
}

DoorKeyKind Ss3Kind(std::uint8_t final) {
  if (final >= 'A' && final <= 'D') return CsiKind(0, final);
  if (final == 'H') return DoorKeyKind::kHome;
  if (final == 'F') return DoorKeyKind::kEnd;
  if (final >= 'P' && final <= 'S') return FunctionKey(final - 'P' + 1);
  if (final == 't') return DoorKeyKind::kF5;  // SyncTERM
  return DoorKeyKind::kNone;
}

// The parameters and the final byte after ESC [ or ESC O. kNone: swallowed (unknown, cut by
// quiet, or broken by a byte given back as the next key).
DoorKeyKind ReadSequence(bool csi) {
  std::uint8_t b;
  if (!NextSequenceByte(b)) return DoorKeyKind::kNone;
  if (csi && b == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (!NextSequenceByte(b)) return DoorKeyKind::kNone;
    if (b >= 'A' && b <= 'E') return FunctionKey(b - 'A' + 1);
    if (b < 0x40 || b > 0x7E) GiveBackCallerByte(b);
    return DoorKeyKind::kNone;
  }
  int first = 0;        // the first parameter, 0 when none
  bool inFirst = true;  // still reading its digits
  bool plain = true;    // only digits and ';' so far: a key's form
  for (;;) {
    if (b >= '0' && b <= '9') {
      if (inFirst && first < 1000) first = first * 10 + (b - '0');
    } else if (b == ';') {
      inFirst = false;
    } else if (b >= 0x20 && b <= 0x3F) {
      plain = false;  // a private marker or an intermediate: no key's form
      inFirst = false;
    } else if (b >= 0x40 && b <= 0x7E) {
      if (!plain) return DoorKeyKind::kNone;
      return csi ? CsiKind(first, b) : Ss3Kind(b);
    } else {
      GiveBackCallerByte(b);  // a control byte or ESC: the sequence was broken
      return DoorKeyKind::kNone;
    }
    if (!NextSequenceByte(b)) return DoorKeyKind::kNone;
  }
}

// After a caller's ESC. kNone: a sequence swallowed.
DoorKey DecodeEscape() {
  std::uint8_t b;
  if (!NextSequenceByte(b)) return kEscapeKey;
  if (b == '[' || b == 'O') return Kind(ReadSequence(b == '['));
  GiveBackCallerByte(b);  // Esc, then a key of its own (a second ESC starts anew)
  return kEscapeKey;
}

DoorKey LocalKey(std::uint8_t code, std::uint8_t scan) {
  if (code == kEsc) return kEscapeKey;
  if (code != 0) return DoorKey{DoorKeyKind::kChar, code};
  return Kind(LocalExtendedKind(scan));
}

// The time left of a read that ends at endNs, rounded up; -1 without a limit.
std::int32_t MsLeft(std::int64_t endNs) {
  if (endNs < 0) return -1;
  std::int64_t left = endNs - clockwork::MonotonicNs();
  return left > 0 ? static_cast<std::int32_t>((left + 999999) / 1000000) : 0;
}

DoorKey Taken(DoorKey key, bool fromCaller) {
  NoteKeySource(fromCaller);
  NoteKeyTaken();
  if (key.kind == DoorKeyKind::kChar) NoteLineEnd(key.ch);
  return key;
}

}  // namespace

DoorKeyKind LocalExtendedKind(std::uint8_t scan) {
  if (scan >= 0x3B && scan <= 0x44) return FunctionKey(scan - 0x3B + 1);
  for (const ScanKind& k : kScanKinds)
    if (k.scan == scan) return k.kind;
  return DoorKeyKind::kNone;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;

DoorKey DoorReadKey(std::int32_t waitMs) {
  std::int64_t endNs = waitMs < 0 ? -1 : clockwork::MonotonicNs() + std::int64_t{waitMs} * 1000000;
  for (;;) {
    bool messages = DoorNodesJoined();
    if (messages) FillNodeMessageQueue();
    WaitOutcome got =
        GuardedWait(MsLeft(endNs), GuardPolicy{}, messages ? NodeMessageArrived : nullptr);
    if (got.end == WaitEnd::kCondition) return Kind(DoorKeyKind::kMessage);
    if (got.end != WaitEnd::kLocalKey && got.end != WaitEnd::kCallerByte) return kNoKey;
    if (got.end == WaitEnd::kLocalKey) {
      DoorKey key = LocalKey(got.code, got.scan);
      if (key.kind != DoorKeyKind::kNone) return Taken(key, false);
    } else {
      std::uint8_t b;
      if (TakeCallerKey(b)) {
        DoorKey key = b == kEsc ? DecodeEscape() : DoorKey{DoorKeyKind::kChar, b};
        if (key.kind != DoorKeyKind::kNone) return Taken(key, true);
      }
    }
    // Nothing for the door (a swallowed key, the LF after a line): go on while time is left.
  }
}

bool DoorKeyWaiting() {
  return LocalKeyWaiting() || (door.baudRate != 0 && CallerByteWaiting());
}
