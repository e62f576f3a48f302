// Why the door ends a call by itself (one of the key wait's watchdogs, or the door program's own
// EndCall), the call log's words for it, and the end itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "quenlow/input.h"

namespace quenlow::detail {
enum class EndCause : std::uint8_t {
  kCarrierLost,
  kInactivity,
  kTimeUsedUp,
  kDoorProgram,
  kRecordsUnusable,  // the door's database cannot be opened
};

// "carrier lost", "inactivity", "time used up", "the door ended the call", "the door's records
// could not be opened".
std::string_view EndCauseText(EndCause cause);

// Ends the call for cause with its message on both screens (and a one-second pause when the
// caller is still there to read it), logs the cause, then halts with exit code 0.
[[noreturn]] void EndCall(EndCause cause, const Str255& message);

// The messages of the three watchdogs (the kit's own: a door may replace the last two, see
// door/output/kit_texts.h).
inline constexpr const char* kCarrierLost = "Loss of Carrier Detected!  Returning to BBS!";
inline constexpr const char* kKeyboardTimeExpired = "Keyboard input time has expired!";
inline constexpr const char* kTimeExpired = "Sorry, your time has expired!";
}  // namespace quenlow::detail
using namespace quenlow::detail;
