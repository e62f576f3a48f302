// The local ANSI emulator: everything the door shows on the local screen passes through it a
// byte at a time, so the colour, cursor and erase sequences in the door's text act on the PC
// screen as on the caller's terminal. Its state is door.ansiBuffer (the sequence so far; its
// length is the state) and survives between calls, so a sequence may be split over writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "quenlow/str255.h"

namespace quenlow::detail {
void LocalAnsiChar(std::uint8_t ch);
void LocalWrite(const Str255& s);
// The same for a text of any length (a file shown in blocks).
void LocalWriteText(std::string_view bytes);
// LocalWrite of AnsiColor(fg OR (bg SHL 4)).
void LocalColor(int fg, int bg);

bool IsDigit(char ch);
// Takes the leading decimal digits of s into n (16 bits, wrapping) and returns the rest of s.
Str255 TakeNumber(Str255 s, std::uint16_t& n);
}  // namespace quenlow::detail
using namespace quenlow::detail;
