// The door's one wait for a key (quenlow/input.h: GetKey, EndCall) and what the door layer
// shares about it.
#pragma once

#include "door/input/end_cause.h"
#include "quenlow/input.h"

// Ends the call for cause with its message on both screens (and a one-second pause when the
// caller is still there to read it), logs the cause, then halts with exit code 0.
[[noreturn]] void EndCall(EndCause cause, const Str255& message);

// The messages of the three watchdogs (the kit's own: a door may replace the last two, see
// door/output/kit_texts.h).
inline constexpr const char* kCarrierLost = "Loss of Carrier Detected!  Returning to BBS!";
inline constexpr const char* kKeyboardTimeExpired = "Keyboard input time has expired!";
inline constexpr const char* kTimeExpired = "Sorry, your time has expired!";
