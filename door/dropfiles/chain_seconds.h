// The seconds-left line of CHAIN.TXT. WWIV writes it with a fraction and leading blanks
// ("    2520.00", "   2259.58"); the plain Number rule would refuse every such caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos.h"

namespace quenlow::detail {
// The Number rule with one addition: a decimal number may be followed by a point and one or
// more digits, which are dropped ("2259.58" gives 2259). Everything else is as the Number rule:
// characters up to 20h before the number are passed over, empty lines too (so an empty line
// moves every later line down by one, as with every other number in a drop file); the end of
// the file before any number gives 0 and no error; the number is the first run of at most 32
// characters above 20h; anything else in the run is a read error (pending, reported at the
// close) and gives 0; the rest of the line is skipped. The line is read as text, so blanks past
// the 255th character of a line are not looked through: such a line counts as empty.
std::int32_t ReadChainSeconds(dos::TextFile& f);

// The number grammar of that line on a run of characters above 20h. False when it is not one.
bool ParseSecondsRun(std::string_view run, std::int32_t& seconds);
}  // namespace quenlow::detail
using namespace quenlow::detail;
