#include "door/core/door_info.h"

#include <new>

DoorInfo door;

void ResetDoorInfo() {
  door.~DoorInfo();
  new (&door) DoorInfo();
}
