// Colour markup in a door's own text: {F}, {F,B}, and {{ for a literal {.
#include <string_view>

#include "door/output/door_output.h"
#include "door/output/screen.h"

namespace quenlow::detail {
namespace {

// A colour number 0..15 at the front of text: its digits' count (0 when there is none or the
// number is above 15).
std::size_t ReadColour(std::string_view text, int& colour) {
  std::size_t i = 0;
  colour = 0;
  while (i < text.size() && i < 2 && text[i] >= '0' && text[i] <= '9') {
    colour = colour * 10 + (text[i] - '0');
    ++i;
  }
  if (i == 0 || colour > 15 || (i < text.size() && text[i] >= '0' && text[i] <= '9')) return 0;
  return i;
}

}  // namespace

MarkupCode ReadMarkupCode(std::string_view text) {
  MarkupCode code;
  if (text.size() < 3 || text[0] != '{') return code;
  std::size_t i = 1;
  std::size_t n = ReadColour(text.substr(i), code.fg);
  if (n == 0) return code;
  i += n;
  if (i < text.size() && text[i] == ',') {
    ++i;
    n = ReadColour(text.substr(i), code.bg);
    if (n == 0) return MarkupCode{};
    i += n;
  }
  if (i >= text.size() || text[i] != '}') return MarkupCode{};
  code.length = i + 1;
  return code;
}

void ApplyMarkupCode(const MarkupCode& code) {
  DoorColor(static_cast<std::int16_t>(code.fg),
            static_cast<std::int16_t>(code.bg < 0 ? DoorGetBackground() : code.bg));
}

bool CutWriter::Take(std::string_view bytes) {
  for (char c : bytes) {
    if (cut) return false;
    if (willCut && total == Str255::kMax - 1) {
      c = kCutMark;
      cut = true;
    }
    pending.push_back(c);
    ++total;
    if (pending.size() == Str255::kMax) Flush();
  }
  return !cut;
}

void CutWriter::Flush() {
  if (pending.empty()) return;
  DoorWrite(pending);
  pending.clear();
}
}  // namespace quenlow::detail
using namespace quenlow::detail;

void DoorWriteMarkup(const Str255& text) {
  std::string_view rest = text.view();
  std::size_t plain = 0;  // the bytes of plain text before the next code
  auto writePlain = [&] {
    if (plain) DoorWrite(Str255(rest.substr(0, plain)));
    rest.remove_prefix(plain);
    plain = 0;
  };
  while (plain < rest.size()) {
    if (rest[plain] != '{') {
      ++plain;
      continue;
    }
    if (plain + 1 < rest.size() && rest[plain + 1] == '{') {
      ++plain;  // the first { of {{ is the text
      writePlain();
      rest.remove_prefix(1);
      continue;
    }
    MarkupCode code = ReadMarkupCode(rest.substr(plain));
    if (code.length == 0) {
      ++plain;
      continue;
    }
    writePlain();
    ApplyMarkupCode(code);
    rest.remove_prefix(code.length);
  }
  writePlain();
}
