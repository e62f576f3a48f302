// The door program's own lines in the call log.
#pragma once

#include <string_view>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// One line in the call log (DOOR_LOG) from the door program: "door: TEXT", beside the door
// layer's own lines (date, time, node, pid). Code page 437 text. Nothing without DOOR_LOG.
void DoorLog(std::string_view text);

#pragma GCC visibility pop
