#include "door/input/get_key.h"

#include "door/core/call_clock.h"
#include "door/core/door_info.h"
#include "door/input/sysop_key.h"
#include "door/multitask/multitask.h"
#include "door/output/door_output.h"
#include "door/output/status_line.h"
#include "door/serial/com.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace {

constexpr std::int32_t kInactivityPeriodSeconds = 60;
constexpr int kInactivityPeriods = 3;

// One wait's inactivity watch: the start of the current period and the periods finished.
struct Inactivity {
  std::int32_t mark = 0;
  int periods = 0;
};

// What every idle pass of the wait does: inactivity, then the time limit, then the time slice.
void IdlePass(Inactivity& idle) {
  if (SecondsSince(idle.mark) > kInactivityPeriodSeconds) {
    DrawStatusLine(false);
    idle.mark = SecondsOfDay();
    if (++idle.periods >= kInactivityPeriods) EndCall(EndCause::kInactivity, kKeyboardTimeExpired);
  }
  if (TimeRemaining() < 1) EndCall(EndCause::kTimeUsedUp, kTimeExpired);
  NoteWatchdogsDue(idle.mark, kInactivityPeriodSeconds);
  if (door.multitasker != 0) ReleaseTimeSlice();
}

// The start of a wait, taken on entry and after every hot key.
Inactivity StartWait() {
  Inactivity idle;
  idle.mark = SecondsOfDay();
  DrawStatusLine(false);
  idle.periods = 0;
  return idle;
}

}  // namespace

std::uint8_t GetKey() {
  for (;;) {
    Inactivity idle = StartWait();
    if (door.baudRate == 0) {
      // A local logon: the serial port is never polled and carrier never tested.
      for (;;) {
        if (crt::KeyPressed()) break;
        IdlePass(idle);
      }
      std::uint8_t key = SysopKey();
      if (key != 0) return key;
      continue;  // a hot key: a new wait
    }
    // Carrier is tested at the start of the wait and again on every idle pass: a caller who
    // hangs up ends the call at once instead of holding the node until inactivity ends it.
    // A byte received before the hang-up is still handed over first.
    if (!ComCarrier()) EndCall(EndCause::kCarrierLost, kCarrierLost);
    while (!crt::KeyPressed() && !ComCharReady()) {
      if (!ComCarrier()) EndCall(EndCause::kCarrierLost, kCarrierLost);
      IdlePass(idle);
    }
    // The local keyboard always wins; a received byte waits in the ring for the next call.
    if (crt::KeyPressed()) {
      std::uint8_t key = SysopKey();
      if (key != 0) return key;
      continue;
    }
    return ComReadChar();
  }
}

void EndCall(EndCause cause, const Str255& message) {
  DoorGotoXY(1, 23);
  DoorColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn(message);
  if (cause != EndCause::kCarrierLost) crt::Delay(1000);
  calllog::LogCallEnd(EndCauseText(cause));
  dos::Halt(0);
}

void EndCall(const Str255& message) {
  EndCall(EndCause::kDoorProgram, message);
}
