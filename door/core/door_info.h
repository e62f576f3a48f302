// The door information record (quenlow/door_info.h) and what only the door layer and its tests
// do with it.
#pragma once

#include "quenlow/door_info.h"

namespace quenlow::detail {
// Puts every field back to its value at program load (tests start each case from there).
void ResetDoorInfo();
}  // namespace quenlow::detail
using namespace quenlow::detail;
