// Waiting for another node's write lock without leaving the call unguarded: carrier, the time
// limit, inactivity and F9 keep working while SQLite waits, but nothing runs inside SQLite's
// frames that must not (no chat, no shell: their keys wait), and the call's end is carried out
// only once control is back in kit code.
#include "door/database/database_internal.h"
#include "door/input/guarded_wait.h"
#include "platform/clock/clock.h"

namespace quenlow::database_detail {
namespace {

constexpr GuardPolicy kInsideSqlite{HotKeys::kDefer, OnCallEnd::kReport, WaitFor::kTime};

// The start of the running lock wait (the door has one thread: one wait at a time).
std::int64_t busySinceNs = 0;

// Short pauses first (another node's transaction takes microseconds), then longer ones.
std::int32_t PauseMs(int count) {
  return count < 4 ? 1 : count < 16 ? 5 : 20;
}

}  // namespace

int BusyWait(void*, int count) {
  std::int64_t now = clockwork::MonotonicNs();
  if (count == 0) busySinceNs = now;
  if (now - busySinceNs >= kLockWaitNs) return 0;
  return GuardedWait(PauseMs(count), kInsideSqlite).end == WaitEnd::kMustEnd ? 0 : 1;
}

bool PauseBeforeRetry() {
  return GuardedWait(5, kInsideSqlite).end != WaitEnd::kMustEnd;
}

void EndPendingCallIfAny() {
  EndPendingCall();
}

}  // namespace quenlow::database_detail
