// The call clock (quenlow/call_clock.h) and the seconds between two moments the door layer
// measures with it.
#pragma once

#include <cstdint>

#include "quenlow/call_clock.h"

namespace quenlow::detail {
// Seconds from mark to now, with the correction for a midnight passed in between.
std::int32_t SecondsSince(std::int32_t mark);

// Tells the platform's wait the next moment a check of the time of day can change: the start of
// the second secondOfDay (taken modulo a day). A waiting loop notes each such moment on every
// pass, before it gives up its time slice, so the wait sleeps until the nearest one.
void NoteDueAtSecond(std::int32_t secondOfDay);
// The key wait's watchdogs, noted as above: the end of the inactivity period that began at the
// second of day mark (its check passes once more than periodSeconds have gone by), and the end
// of the caller's time (TimeRemaining() below 1).
void NoteWatchdogsDue(std::int32_t mark, std::int32_t periodSeconds);
}  // namespace quenlow::detail
using namespace quenlow::detail;
