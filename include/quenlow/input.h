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

// clang-format off

// What DoorReadKey read: a character, a cursor, editing or function key, a lone Esc, nothing, or
// (kMessage) a message from another node waiting (quenlow/nodes.h: DoorTakeNodeMessage takes it).
enum class DoorKeyKind { kNone, kChar, kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete, kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kEscape, kMessage };

// clang-format on

// One key read by DoorReadKey.
struct DoorKey {
  DoorKeyKind kind;  // kNone when the time ran out
  std::uint8_t ch;   // the byte, for kChar (BS 08h and DEL 7Fh included); 27 for kEscape, else 0
};

// Waits up to waitMs milliseconds (< 0: no limit; 0: only a key already waiting) for a key,
// guarded as GetKey, and decodes the cursor and function keys that terminals send; kNone when
// the time ran out. A lone Esc is told from a sequence by 100 ms of quiet. With node messages on,
// kMessage when another node's message waits and no key does (the message stays until taken).
DoorKey DoorReadKey(std::int32_t waitMs);

// True when a local key or a byte from the caller waits (DoorReadKey(0) may still give kNone:
// an LF after a line's end or a sequence it does not know is passed over).
bool DoorKeyWaiting();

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
