// Why the door ends a call by itself (one of the key wait's watchdogs, or the door program's own
// EndCall), and the call log's words for it.
#pragma once

#include <cstdint>
#include <string_view>

enum class EndCause : std::uint8_t { kCarrierLost, kInactivity, kTimeUsedUp, kDoorProgram };

// "carrier lost", "inactivity", "time used up", "the door ended the call".
std::string_view EndCauseText(EndCause cause);
