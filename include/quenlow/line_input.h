// Line input and one-key choices, guarded as GetKey and echoed on both screens.
#pragma once

#include <quenlow/str255.h>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// How DoorReadLine echoes what is typed: as typed, one '*' per character, or not at all.
enum class LineEcho { kShow, kMask, kNone };

// Reads a line from the caller or the local keyboard (guarded as GetKey: carrier, time,
// inactivity, sysop hot keys keep working), at most maxLength (1..255) characters, echoed on
// both screens. BS and DEL erase one character, Ctrl-U and Ctrl-X clear the line, Enter (CR; LF
// too) ends it. Returns the line (without the line end). Allocation-free.
Str255 DoorReadLine(int maxLength, LineEcho echo = LineEcho::kShow);

// Waits for one key out of `choices` (letters matched without regard to case, e.g. "YN" or
// "AQ"); Enter gives defaultChoice (0: Enter is not a choice). Echoes the choice and a line end.
// Returns the choice as written in `choices` (upper case for letters).
char DoorChoice(const char* choices, char defaultChoice);

#pragma GCC visibility pop
