// DoorMenuChoose: the light bar read with DoorReadKey, or a numbered list for a caller without
// ANSI graphics.
#include <charconv>
#include <cstring>

#include "door/core/door_info.h"
#include "door/input/menu.h"
#include "door/output/door_output.h"
#include "door/output/kit_texts.h"
#include "quenlow/line_input.h"

namespace quenlow::detail {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int Digits(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

int NumberedList(const DoorMenu& menu) {
  int width = Digits(menu.count);
  for (int i = 0; i < menu.count; ++i) {
    DoorWriteNumber(i + 1, width);
    DoorWrite(". ");
    DoorWriteLn(menu.items[i].text ? menu.items[i].text : "");
  }
  for (;;) {
    DoorWrite(Texts().menuPrompt);
    Str255 answer = DoorReadLine(width);  // echoed, and its line end
    if (answer.empty()) return kDoorMenuLeft;
    if (menu.leaveKey != 0 && answer.size() == 1 && Upper(answer[0]) == Upper(menu.leaveKey))
      return kDoorMenuLeft;
    int n = 0;
    const char* first = answer.data;
    const char* end = answer.data + answer.size();
    std::from_chars_result r = std::from_chars(first, end, n);
    if (r.ec == std::errc() && r.ptr == end && n >= 1 && n <= menu.count) return n - 1;
  }
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

int DoorMenuChoose(const DoorMenu& menu, std::int16_t start) {
  if (menu.count < 1 || menu.items == nullptr) return kDoorMenuLeft;
  if (!door.ansiGraphics) return NumberedList(menu);
  MenuLayout layout = LayOutMenu(menu);
  MenuState state = StartMenu(menu, layout, start);
  DrawMenu(menu, layout, state);
  for (;;) {
    MenuState before = state;
    MenuOutcome outcome = MenuKey(menu, layout, state, DoorReadKey(-1));
    if (outcome == MenuOutcome::kPicked) return state.current;
    if (outcome == MenuOutcome::kLeft) return kDoorMenuLeft;
    RedrawMenu(menu, layout, before, state);
  }
}
