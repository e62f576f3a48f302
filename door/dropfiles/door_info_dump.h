// Every field of the door information record as text, one "name: value" line per field in the
// record's order: what the sysop's check tool prints, and what tests compare.
#pragma once

#include <string>
#include <string_view>

#include "door/core/door_info.h"

namespace quenlow::detail {
// Texts in double quotes, with C escapes for the quote, the backslash and every byte below 20h,
// 7Fh and above (\t, \n, \r, else \x and always two hex digits); numbers in decimal; timeOn as
// hour:minutes:seconds (0:00:00). Each line ends in LF.
std::string DumpDoorInfo(const DoorInfo& d);

std::string QuoteText(std::string_view text);
}  // namespace quenlow::detail
using namespace quenlow::detail;
