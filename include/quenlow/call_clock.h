// The call clock: the time of day in whole seconds, and the caller's minutes on and left.
#pragma once

#include <cstdint>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// The time of day in whole seconds since midnight (0..86399).
std::int32_t SecondsOfDay();
// Whole minutes since door.timeOn (one midnight in between is counted right).
std::int16_t MinutesOn();
// door.minutesLeft minus MinutesOn(); 0 or negative once the time is used up.
std::int16_t TimeRemaining();
// Milliseconds until TimeRemaining() next goes down (1..60000): the wait for DoorReadKey in a
// loop that shows the time left, so the number on screen changes when it does and not before.
std::int32_t MsUntilTimeRemainingChanges();

#pragma GCC visibility pop
