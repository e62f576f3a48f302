// The door's output (quenlow/output.h) and the driver-level send the door layer uses beneath it.
#pragma once

#include "quenlow/output.h"
#include "quenlow/str255.h"

namespace quenlow::detail {
// Bytes of s, in order, through ComSendChar.
void ComSendString(const Str255& s);
}  // namespace quenlow::detail
using namespace quenlow::detail;
