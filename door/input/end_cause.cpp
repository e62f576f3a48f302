#include "door/input/end_cause.h"

#include "door/output/door_output.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace quenlow::detail {
std::string_view EndCauseText(EndCause cause) {
  switch (cause) {
    case EndCause::kCarrierLost:
      return "carrier lost";
    case EndCause::kInactivity:
      return "inactivity";
    case EndCause::kTimeUsedUp:
      return "time used up";
    case EndCause::kDoorProgram:
      return "the door ended the call";
    case EndCause::kRecordsUnusable:
      return "the door's records could not be opened";
  }
  return "unknown";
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
}  // namespace quenlow::detail
using namespace quenlow::detail;

void EndCall(const Str255& message) {
  EndCall(EndCause::kDoorProgram, message);
}
