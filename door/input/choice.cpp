// DoorChoice: one key out of a set, the hot-key menu's answer.
#include <cstdint>
#include <string_view>

#include "door/input/caller_bytes.h"
#include "door/input/get_key.h"
#include "door/input/line_input.h"
#include "door/output/door_output.h"

namespace quenlow::detail {
namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCr = 13;

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The entry of choices the key stands for, 0 when none: letters without regard to case.
char Match(const char* choices, char key) {
  for (const char* p = choices; *p; ++p) {
    if (*p == key || UpperAscii(*p) == UpperAscii(key)) return *p;
  }
  return 0;
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

char DoorChoice(const char* choices, char defaultChoice) {
  if (!choices) choices = "";
  if (*choices == '\0' && defaultChoice == 0) return 0;  // nothing could ever be chosen
  char chosen = 0;
  EscapeSkip escape;
  while (chosen == 0) {
    std::uint8_t key = GetKey();
    if (escape.Skips(key)) continue;
    if (key == kCr || key == kLf) {
      NoteLineEnd(key);
      if (defaultChoice == 0) continue;
      char listed = Match(choices, defaultChoice);
      chosen = listed ? listed : defaultChoice;
    } else if (key >= 0x20) {
      chosen = Match(choices, static_cast<char>(key));
    }
  }
  char shown[2] = {chosen, 0};
  DoorWriteLn(Str255(std::string_view(shown, 1)));
  return chosen;
}
