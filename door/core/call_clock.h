// The call clock (quenlow/call_clock.h) and the seconds between two moments the door layer
// measures with it.
#pragma once

#include <cstdint>

#include "quenlow/call_clock.h"

// Seconds from mark to now, with the correction for a midnight passed in between.
std::int32_t SecondsSince(std::int32_t mark);
