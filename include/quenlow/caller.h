// The caller, read from the door information record: name, terminal, line rate and time left.
#pragma once

#include <quenlow/str255.h>

#include <cstdint>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// The caller's full name, as the drop file gave it.
const Str255& DoorCallerName();
// True when the caller's terminal takes ANSI sequences (colour, cursor moves).
bool DoorCallerHasAnsi();
// The caller's line rate in bits per second; 0 for a local logon.
std::int32_t DoorCallerRate();
// True for a local logon (no caller's line; only the sysop's keyboard and screen).
bool DoorIsLocal();
// Whole minutes the caller has left; 0 or less once the time is used up.
std::int16_t DoorTimeLeft();

#pragma GCC visibility pop
