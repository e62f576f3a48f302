// The door's output (quenlow/output.h) and the driver-level send the door layer uses beneath it.
#pragma once

#include "platform/str255.h"
#include "quenlow/output.h"

// Bytes of s, in order, through ComSendChar.
void ComSendString(const Str255& s);
