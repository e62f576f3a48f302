#include "door/nodes/node_text.h"

namespace quenlow::detail {
namespace {

// Bytes 80h-FFh are code page 437's letters and graphics (Ç ü é ... ▒ ╬): every screen gets them
// as such (the sysop's and a UTF-8 caller's converted, a code page 437 caller's as they are), so
// "Björn" stays Björn; none reaches a terminal as an 8-bit control.
bool Shown(std::uint8_t b) {
  return (b >= 0x20 && b < 0x7F && b != '\\') || b >= 0x80;
}

}  // namespace

Str255 ShownNodeText(const std::uint8_t* bytes, std::size_t length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Str255 out;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t b = bytes[i];
    if (Shown(b)) {
      if (out.size() + 1 > Str255::kMax) break;
      out.push_back(static_cast<char>(b));
    } else if (b == '\\') {
      if (out.size() + 2 > Str255::kMax) break;
      out.append("\\\\");
    } else {
      if (out.size() + 4 > Str255::kMax) break;
      const char escaped[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15], '\0'};
      out.append(escaped);
    }
  }
  return out;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
