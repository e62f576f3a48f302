// The screen helpers (quenlow/screen.h) and what their files share.
#pragma once

#include <cstddef>
#include <string_view>

#include "quenlow/screen.h"

namespace quenlow::detail {
// The colour code at the start of text, which starts with '{': its length in bytes (0 when the
// text does not start with one) and the colours it sets (bg -1: the background is kept).
struct MarkupCode {
  std::size_t length = 0;
  int fg = 0;
  int bg = -1;
};
MarkupCode ReadMarkupCode(std::string_view text);
// DoorColor for a code read by ReadMarkupCode.
void ApplyMarkupCode(const MarkupCode& code);

// Text written in pieces, at most 255 bytes in all. When the whole text is known to be longer
// (willCut), its 255th byte is the mark '>' and the rest is dropped. Pieces are gathered and
// written in runs of up to 255 bytes; Flush writes what is gathered (before a colour change, and
// at the end).
struct CutWriter {
  Str255 pending;
  std::size_t total = 0;  // bytes taken so far, at most 255
  bool willCut = false;
  bool cut = false;

  // Takes bytes of text; false once the text is cut.
  bool Take(std::string_view bytes);
  void Flush();
};

// The cut mark of DoorFormat and DoorPrintf.
inline constexpr char kCutMark = '>';
}  // namespace quenlow::detail
using namespace quenlow::detail;
