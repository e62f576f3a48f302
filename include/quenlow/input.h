// The door's input: keys from the caller or the local keyboard, with the call's watchdogs (lost
// carrier, the caller's time used up, no key for about three minutes); text files shown to
// the caller; the caller's terminal asked whether it takes ANSI. Nothing here allocates.
#pragma once

#include <quenlow/str255.h>

#include <cstdint>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// Waits for the next key. A local key always wins over a received byte; local extended keys
// are the sysop's hot keys and never returned. Does not return when a watchdog ends the call.
std::uint8_t GetKey();

// Ends the call with a message on both screens and a one-second pause for the caller to read
// it, logs the end, then ends the door program with exit code 0.
[[noreturn]] void EndCall(const Str255& message);

// Sends every line of the DOS text file fileName (opened exactly as named) through DoorWriteLn.
// With pause, every 24 lines the prompt "<S>top, <N>onstop, <ENTER> to continue" waits for S
// (stop here), N (no more prompts) or Enter. A file that cannot be opened shows nothing; a read
// error after the open ends the door with a run-time error.
void DisplayFile(const Str255& fileName, bool pause);

// True when the caller's terminal answered the device status request like an ANSI terminal
// (and always for a local logon, where nothing is sent). The answer is not stored, and
// door.ansiGraphics is left as it is. Ends the door with exit code 0 if carrier is lost.
bool DetectAnsi();

// The next byte from the caller (0 to 255), or -1 once seconds x 18 BIOS ticks (18.2 a second)
// have passed without one. Lost carrier ends the door at once with exit code 0.
std::int16_t WaitRemoteChar(std::int16_t seconds);

#pragma GCC visibility pop
