// DoorReadLine: a line typed by the caller or the sysop, edited as a BBS caller expects.
#include <cstdint>
#include <string_view>

#include "door/input/caller_bytes.h"
#include "door/input/get_key.h"
#include "door/input/line_input.h"
#include "door/output/door_output.h"

namespace quenlow::detail {
namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kCtrlU = 21;
constexpr std::uint8_t kCtrlX = 24;
constexpr std::uint8_t kDel = 0x7F;

Str255 OneByte(std::uint8_t c) {
  char ch = static_cast<char>(c);
  return Str255(std::string_view(&ch, 1));
}

// What a typed character shows on both screens.
void EchoCharacter(std::uint8_t c, LineEcho echo) {
  if (echo == LineEcho::kShow) DoorWrite(OneByte(c));
  if (echo == LineEcho::kMask) DoorWrite("*");
}

void EraseLast(Str255& line, LineEcho echo) {
  if (line.empty()) return;
  line.truncate(line.size() - 1);
  if (echo != LineEcho::kNone) EraseOneCharacter();
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

Str255 DoorReadLine(int maxLength, LineEcho echo) {
  std::size_t limit = maxLength < 1     ? 1
                      : maxLength > 255 ? 255
                                        : static_cast<std::size_t>(maxLength);
  Str255 line;
  EscapeSkip escape;
  for (;;) {
    std::uint8_t key = GetKey();
    if (escape.Skips(key)) continue;
    if (key == kCr || key == kLf) {
      NoteLineEnd(key);
      DoorWriteLn("");
      return line;
    }
    if (key == kBackspace || key == kDel) {
      EraseLast(line, echo);
    } else if (key == kCtrlU || key == kCtrlX) {
      while (!line.empty()) EraseLast(line, echo);
    } else if (key < 0x20) {
      // Other control characters edit nothing and are not drawn.
    } else if (line.size() >= limit) {
      DoorWrite(OneByte(kBell));
    } else {
      line.push_back(static_cast<char>(key));
      EchoCharacter(key, echo);
    }
  }
}
