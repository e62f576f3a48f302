// DOOR32.SYS: the drop file that also names the caller's line (its kind and its descriptor).
// The line's part has no place in the door information record; it is kept here as written.
#pragma once

#include <cstdint>

namespace quenlow::detail {
struct Door32Line {
  bool read = false;          // a DOOR32.SYS was read in this run
  std::int32_t commType = 0;  // line 1: 0 local, 1 serial, 2 telnet
  std::int32_t handle = 0;    // line 2: the descriptor of the caller's line
  std::int32_t rate = 0;      // line 3 as written (a local call runs at 0 whatever it says)
};

extern Door32Line door32Line;

// Whether ReadDoor32 attaches the descriptor the file names. doorinfo turns it off: it tells
// which line the door would open without opening it.
extern bool door32OpensLine;

// True when the line names a descriptor for COM1: comm type 1 (plain bytes) or 2 (telnet) and a
// handle of 0 or more.
bool Door32NamesDescriptor(const Door32Line& line);

// Back to the state at load (tests).
void ResetDoor32ForTest();
}  // namespace quenlow::detail
using namespace quenlow::detail;
