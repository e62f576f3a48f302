// Another node's text as characters only: it reaches the screens without a byte a terminal
// would take as a command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quenlow/str255.h"

namespace quenlow::detail {
// bytes[0..length) with every control byte (00h-1Fh) and DEL (7Fh) written as \xNN and a
// backslash as \\, cut to 255 bytes (never inside an escape). Bytes 80h-FFh are code page 437's
// letters and graphics and stay (the screens convert them, never as C1 controls).
Str255 ShownNodeText(const std::uint8_t* bytes, std::size_t length);
}  // namespace quenlow::detail
using namespace quenlow::detail;
