// The door's one wait for a key, from the caller or the local keyboard, with the call's
// watchdogs: lost carrier, the caller's time used up, no key for about three minutes.
#pragma once

#include <cstdint>

#include "platform/str255.h"

// Waits for the next key. A local key always wins over a received byte; local extended keys
// are the sysop's hot keys and never returned. Does not return when a watchdog ends the call.
std::uint8_t GetKey();

// Ends the call with a message on both screens (and a one-second pause for the two time
// messages), then halts with exit code 0.
[[noreturn]] void EndCall(const Str255& message);

// The message of the carrier watchdog.
inline constexpr const char* kCarrierLost = "Loss of Carrier Detected!  Returning to BBS!";
