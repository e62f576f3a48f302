#include "door/core/door_info.h"

#include <new>

DoorInfo door;

namespace quenlow::detail {
void ResetDoorInfo() {
  door.~DoorInfo();
  new (&door) DoorInfo();
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
