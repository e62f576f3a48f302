// Why the door ends a call by itself (one of the key wait's watchdogs), and the call log's words
// for it.
#pragma once

#include <cstdint>
#include <string_view>

enum class EndCause : std::uint8_t { kCarrierLost, kInactivity, kTimeUsedUp };

// "carrier lost", "inactivity", "time used up".
std::string_view EndCauseText(EndCause cause);
