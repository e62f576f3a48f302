// Finding out while the call is on whether the caller's terminal understands ANSI sequences:
// the cursor position request, and the short wait for the terminal's report.
#pragma once

#include <cstdint>

// True when the caller's terminal answered the device status request like an ANSI terminal
// (and always for a local logon, where nothing is sent). The answer is not stored, and
// door.ansiGraphics is left as it is. Ends the door with exit code 0 if carrier is lost.
bool DetectAnsi();

// The next byte from the caller (0 to 255), or -1 once seconds x 18 changes of the BIOS tick
// word have passed without one. Lost carrier ends the door at once with exit code 0, even when
// bytes are still waiting in the ring.
std::int16_t WaitRemoteChar(std::int16_t seconds);
