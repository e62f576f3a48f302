// The guarded wait: the one way the door layer waits while a call is on. Every key wait
// (GetKey, DoorReadKey) and every other wait of the kit (a lock held by another node) runs it,
// so the call's guard keeps running whatever the door waits for:
//   - carrier (a remote call): tested when the wait starts and on every pass;
//   - the time limit: TimeRemaining() below 1 ends the call;
//   - inactivity: three periods of more than 60 s without a key or a hot key (about three
//     minutes). The count runs across waits: it starts again only after a key was taken
//     (NoteKeyTaken) or a hot key acted, so a loop of waits that time out still ends the call;
//   - the sysop's hot keys at the local keyboard (F6, F7, F9, F10, Home, Alt+D);
//   - the status bar: redrawn at each start of the count, after every inactivity period and
//     whenever the time left goes down (a key taken part-way through a minute delays no tick).
// The wait sleeps on the door's clock (the platform's idle wait, woken by a key, a received
// byte, a hang-up, the wait's own end or the next second a watchdog can fire: NoteWatchdogsDue),
// never in a busy loop.
//
// Its policy says what the guard may do from inside the wait:
//   - hotKeys kAct: hot keys act inside the wait (chat and the shell run to their end there);
//     kDefer: every local key is kept for the next key wait (LocalKeyWaiting), except F9, which
//     is a call that must end (below). For waits inside foreign code (a SQLite busy handler),
//     where a chat or a shell must not start.
//   - onEnd kEndNow: a watchdog or F9 ends the call right there (the wait does not return);
//     kReport: the wait returns kMustEnd and the end is kept pending; the code that called it
//     cleans up, gets back to kit code and calls EndPendingCall(). Every later guarded wait
//     reports (or, with kEndNow, carries out) the same end at once.
#pragma once

#include <cstdint>

namespace quenlow::detail {
enum class HotKeys : std::uint8_t { kAct, kDefer };
enum class OnCallEnd : std::uint8_t { kEndNow, kReport };
// kInput: a received byte or a sysop's key that is not a hot key ends the wait; kTime: only the
// time, the condition or a call's end do (a received byte stays for a later read, a local key
// is kept as with kDefer).
enum class WaitFor : std::uint8_t { kTime, kInput };

struct GuardPolicy {
  HotKeys hotKeys = HotKeys::kAct;
  OnCallEnd onEnd = OnCallEnd::kEndNow;
  WaitFor waitFor = WaitFor::kInput;
};

// Why a call must end, kept while kReport waits pass it up.
enum class CallEnd : std::uint8_t { kNone, kCarrierLost, kInactivity, kTimeUsedUp, kSysopQuit };

enum class WaitEnd : std::uint8_t {
  kLocalKey,    // a sysop's key that is not a hot key, taken: code, or 0 and scan (kInput only)
  kCallerByte,  // a received byte waits (kInput only; not taken)
  kCondition,   // the condition became true
  kTimeUp,      // waitMs passed
  kMustEnd,     // the call must end (kReport only): see PendingCallEnd()
};

struct WaitOutcome {
  WaitEnd end;
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
};

// Waits up to waitMs milliseconds (< 0: no limit; 0: one look and one pass of the guard) for
// what the policy says, or until condition(context) is true (tested on every pass, nullptr:
// none), with the guard running. Input already waiting is found before any guard pass, except
// that a remote call's carrier is tested first.
WaitOutcome GuardedWait(std::int32_t waitMs, GuardPolicy policy, bool (*condition)(void*) = nullptr,
                        void* context = nullptr);

// Starts the inactivity count afresh and redraws the status bar (GetKey: at each wait).
void StartGuardCount();
// A key was handed to the door program: the next wait starts the inactivity count afresh.
void NoteKeyTaken();

// The end a kReport wait passed up, kNone when none.
CallEnd PendingCallEnd();
// Ends the call for the pending end, with its message (F9: without a word, as always); returns
// at once when none is pending.
void EndPendingCall();

void ResetGuardForTest();
}  // namespace quenlow::detail
using namespace quenlow::detail;
