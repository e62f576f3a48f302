// The caller's accessors: plain reads of the door information record.
#include "quenlow/caller.h"

#include "door/core/call_clock.h"
#include "door/core/door_info.h"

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
