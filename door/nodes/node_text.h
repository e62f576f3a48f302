// Another node's text as characters only: it reaches the screens without a byte a terminal
// would take as a command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quenlow/str255.h"

// bytes[0..length) with every control byte (00h-1Fh), DEL (7Fh) and C1 byte (80h-9Fh) written
// as \xNN and a backslash as \\, cut to 255 bytes (never inside an escape).
Str255 ShownNodeText(const std::uint8_t* bytes, std::size_t length);
