// The call clock: the DOS time of day in whole seconds, and the caller's minutes on and left.
#pragma once

#include <cstdint>

// The DOS time of day in whole seconds since midnight.
std::int32_t SecondsOfDay();
// Seconds from mark to now, with the correction for a midnight passed in between.
std::int32_t SecondsSince(std::int32_t mark);

// Whole minutes since door.timeOn (one midnight in between is counted right).
std::int16_t MinutesOn();
// door.minutesLeft minus MinutesOn(); 0 or negative once the time is used up.
std::int16_t TimeRemaining();
