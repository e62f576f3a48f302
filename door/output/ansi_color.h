// The ANSI colour sequence for a PC text attribute: the only maker of colour sequences.
#pragma once

#include "quenlow/str255.h"

namespace quenlow::detail {
// ESC "[0", then ";5" for blink and ";1" for a bright foreground, then the foreground and
// background colours, then "m". Only the low 8 bits of attr count.
Str255 AnsiColor(int attr);

// The ANSI colour digit (0..7) of a PC colour number (0..7), and back. The PC counts blue as 1
// and red as 4, ANSI the other way round.
int AnsiDigitOfPcColour(int pcColour);
int PcColourOfAnsiDigit(int ansiDigit);
}  // namespace quenlow::detail
using namespace quenlow::detail;
