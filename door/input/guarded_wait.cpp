#include "door/input/guarded_wait.h"

#include "door/core/call_clock.h"
#include "door/core/door_info.h"
#include "door/input/caller_bytes.h"
#include "door/input/end_cause.h"
#include "door/input/local_keys.h"
#include "door/input/sysop_key.h"
#include "door/multitask/multitask.h"
#include "door/output/kit_texts.h"
#include "door/output/status_line.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/idle.h"

namespace quenlow::detail {
namespace {

constexpr std::int32_t kInactivityPeriodSeconds = 60;
constexpr int kInactivityPeriods = 3;

// The inactivity watch: the start of the current period and the periods finished.
struct Inactivity {
  std::int32_t mark = 0;
  int periods = 0;
};

Inactivity watch;
bool countStale = true;  // a key was taken since the count started (or none ever started)
CallEnd pendingEnd = CallEnd::kNone;
std::int64_t waitEndNs = -1;     // the running wait's end on the door's clock, -1: none
std::int16_t shownTimeLeft = 0;  // the time left on the status bar as the guard last drew it

void DrawStatus() {
  DrawStatusLine(false);
  shownTimeLeft = TimeRemaining();
}

// What every idle pass of the wait does: inactivity, then the time limit, then the time slice.
// Gives the watchdog that fired, kNone when none did.
CallEnd IdlePass(Inactivity& idle) {
  if (SecondsSince(idle.mark) > kInactivityPeriodSeconds) {
    DrawStatus();
    idle.mark = SecondsOfDay();
    if (++idle.periods >= kInactivityPeriods) return CallEnd::kInactivity;
  }
  std::int16_t left = TimeRemaining();
  if (left < 1) return CallEnd::kTimeUsedUp;
  if (left != shownTimeLeft) DrawStatus();  // the time left ticks on the status bar
  NoteWatchdogsDue(idle.mark, kInactivityPeriodSeconds);
  if (door.multitasker != 0) ReleaseTimeSlice();
  return CallEnd::kNone;
}

// No idle wait blocks past the end of the running guarded wait.
std::int64_t NsUntilWaitEnd() {
  if (waitEndNs < 0) return -1;
  std::int64_t left = waitEndNs - clockwork::MonotonicNs();
  return left > 0 ? left : 0;
}

// The running wait's end, put back as it was when the wait returns (a hot key's chat waits
// inside another wait).
struct WaitEndScope {
  std::int64_t saved;
  explicit WaitEndScope(std::int32_t waitMs) : saved(waitEndNs) {
    waitEndNs = waitMs < 0 ? -1 : clockwork::MonotonicNs() + std::int64_t{waitMs} * 1000000;
  }
  ~WaitEndScope() { waitEndNs = saved; }
  WaitEndScope(const WaitEndScope&) = delete;
  WaitEndScope& operator=(const WaitEndScope&) = delete;
  bool Passed() const { return waitEndNs >= 0 && clockwork::MonotonicNs() >= waitEndNs; }
};

// The call must end: now, or reported (kept pending) as the policy says.
WaitOutcome MustEnd(CallEnd end, const GuardPolicy& policy) {
  pendingEnd = end;
  if (policy.onEnd == OnCallEnd::kEndNow) EndPendingCall();
  return {WaitEnd::kMustEnd};
}

bool CarrierLost() {
  return door.baudRate != 0 && !ComCarrier();
}

enum class LocalLook : std::uint8_t { kNothing, kHandled, kEndsWait };

// Looks at the sysop's keyboard once: nothing there, a key acted on or kept (look again: the
// keys already typed are all handled before the wait's time is looked at), or the wait ends
// with out.
LocalLook LookAtLocalKeys(const GuardPolicy& policy, WaitOutcome& out) {
  bool acting = policy.hotKeys == HotKeys::kAct;
  // Only a wait that hands keys on reads the kept ones; the others read new keys and keep them
  // after those, in order.
  bool handsOn = acting && policy.waitFor == WaitFor::kInput;
  if (handsOn ? !LocalKeyWaiting() : (!LocalKeyRoom() || !crt::KeyPressed()))
    return LocalLook::kNothing;
  std::uint8_t code = static_cast<std::uint8_t>(handsOn ? ReadLocalKey() : crt::ReadKey());
  std::uint8_t scan = 0;
  if (code == 0) scan = static_cast<std::uint8_t>(handsOn ? ReadLocalKey() : crt::ReadKey());
  if (code == 0 && scan == kSysopQuitScan) {
    out = MustEnd(CallEnd::kSysopQuit, policy);
    return LocalLook::kEndsWait;
  }
  if (code == 0 && acting && IsSysopHotKey(scan)) {
    ActOnSysopHotKey(scan);  // chat and the shell run to their end here
    StartGuardCount();
    if (CarrierLost()) {
      out = MustEnd(CallEnd::kCarrierLost, policy);
      return LocalLook::kEndsWait;
    }
    return LocalLook::kHandled;
  }
  if (handsOn) {
    out = {WaitEnd::kLocalKey, code, scan};
    return LocalLook::kEndsWait;
  }
  KeepLocalKey(code, scan);  // room was there
  return LocalLook::kHandled;
}

}  // namespace

void StartGuardCount() {
  watch.mark = SecondsOfDay();
  DrawStatus();
  watch.periods = 0;
  countStale = false;
}

void NoteKeyTaken() {
  countStale = true;
  // A key handed on is news: the polls that follow (the next read's) run at full speed instead
  // of counting towards an idle wait while more keys already wait in the ring.
  idle::NoteActivity();
}

WaitOutcome GuardedWait(std::int32_t waitMs, GuardPolicy policy, bool (*condition)(void*),
                        void* context) {
  if (pendingEnd != CallEnd::kNone) return MustEnd(pendingEnd, policy);
  idle::AddDeadline(NsUntilWaitEnd);
  WaitEndScope scope(waitMs);
  if (countStale) StartGuardCount();
  bool remote = door.baudRate != 0;  // a local logon never polls the serial port
  // Carrier is tested at the start of the wait and again on every pass: a caller who hangs up
  // ends the call at once. A byte received before the hang-up is still handed over first.
  if (CarrierLost()) return MustEnd(CallEnd::kCarrierLost, policy);
  WaitOutcome out{WaitEnd::kTimeUp};
  for (;;) {
    // The local keyboard always wins; a received byte waits in the ring meanwhile.
    LocalLook look = LookAtLocalKeys(policy, out);
    if (look == LocalLook::kEndsWait) return out;
    if (look == LocalLook::kHandled) continue;
    if (remote && policy.waitFor == WaitFor::kInput && CallerByteWaiting())
      return {WaitEnd::kCallerByte};
    if (condition && condition(context)) return {WaitEnd::kCondition};
    if (CarrierLost()) return MustEnd(CallEnd::kCarrierLost, policy);
    CallEnd end = IdlePass(watch);
    if (end != CallEnd::kNone) return MustEnd(end, policy);
    if (scope.Passed()) return {WaitEnd::kTimeUp};
  }
}

CallEnd PendingCallEnd() {
  return pendingEnd;
}

void EndPendingCall() {
  CallEnd end = pendingEnd;
  pendingEnd = CallEnd::kNone;  // ending it now
  switch (end) {
    case CallEnd::kNone:
      return;
    case CallEnd::kCarrierLost:
      EndCall(EndCause::kCarrierLost, kCarrierLost);
    case CallEnd::kInactivity:
      EndCall(EndCause::kInactivity, Texts().inactivity);
    case CallEnd::kTimeUsedUp:
      EndCall(EndCause::kTimeUsedUp, Texts().timeUp);
    case CallEnd::kSysopQuit:
      ActOnSysopHotKey(kSysopQuitScan);  // ends the door without a word, as F9 always does
      return;
  }
}

void ResetGuardForTest() {
  watch = Inactivity{};
  countStale = true;
  pendingEnd = CallEnd::kNone;
  waitEndNs = -1;
  shownTimeLeft = 0;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
