// The kit's plain calls about the call: the caller's accessors (plain reads of the door
// information record) and the door program's own lines in the call log.
#include "quenlow/caller.h"

#include "door/core/call_clock.h"
#include "door/core/door_info.h"
#include "platform/call_log.h"
#include "quenlow/log.h"

const Str255& DoorCallerName() {
  return door.userName;
}

bool DoorCallerHasAnsi() {
  return door.ansiGraphics != 0;
}

std::int32_t DoorCallerRate() {
  return door.baudRate;
}

bool DoorIsLocal() {
  return door.baudRate == 0;
}

std::int16_t DoorTimeLeft() {
  return TimeRemaining();
}

void DoorLog(std::string_view text) {
  calllog::LogDoorLine(text);
}
