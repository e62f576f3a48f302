// Code page 437 to UTF-8 and back: the one table for the caller's UTF-8 line, the sysop's
// terminal (video memory drawn, typed letters) and the call log.
#pragma once

#include <cstdint>

#include "platform/host/line/line_layer.h"

namespace quenlow::host {

struct Glyph {
  char bytes[3] = {};
  std::uint8_t size = 0;
};

// The UTF-8 of the glyph the PC shows for a cell's character byte (all 256 values).
const Glyph& Cp437Glyph(std::uint8_t ch);
char32_t Cp437Unicode(std::uint8_t ch);
// The code page 437 byte of a typed character: ASCII as it is, 80h..FFh where the code page
// has the letter or sign; -1 where it has none.
int Cp437FromUnicode(char32_t u);

}  // namespace quenlow::host
namespace host = quenlow::host;
