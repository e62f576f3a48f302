// The door's one wait for a key, from the caller or the local keyboard, with the call's
// watchdogs: lost carrier, the caller's time used up, no key for about three minutes.
#pragma once

#include <cstdint>

#include "door/input/end_cause.h"
#include "platform/str255.h"

// Waits for the next key. A local key always wins over a received byte; local extended keys
// are the sysop's hot keys and never returned. Does not return when a watchdog ends the call.
std::uint8_t GetKey();

// Ends the call for cause with its message on both screens (and a one-second pause when the
// caller is still there to read it), logs the cause, then halts with exit code 0.
[[noreturn]] void EndCall(EndCause cause, const Str255& message);

// The messages of the three watchdogs.
inline constexpr const char* kCarrierLost = "Loss of Carrier Detected!  Returning to BBS!";
inline constexpr const char* kKeyboardTimeExpired = "Keyboard input time has expired!";
inline constexpr const char* kTimeExpired = "Sorry, your time has expired!";
