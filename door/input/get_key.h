// The door's one wait for a key (quenlow/input.h: GetKey, EndCall) and what the door layer
// shares about it.
#pragma once

#include "quenlow/input.h"

// The message of the carrier watchdog.
inline constexpr const char* kCarrierLost = "Loss of Carrier Detected!  Returning to BBS!";
