#include "door/nodes/node_text.h"

namespace {

bool Shown(std::uint8_t b) {
  return (b >= 0x20 && b < 0x7F && b != '\\') || b >= 0xA0;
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
