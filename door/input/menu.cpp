#include "door/input/menu.h"

#include <cstring>
#include <string_view>

#include "door/output/door_output.h"

namespace quenlow::detail {
namespace {

constexpr int kLastColumn = 79;  // the bar never writes column 80: row 23 would scroll there
constexpr int kLastRow = 23;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

void KeepInView(const MenuLayout& layout, MenuState& state) {
  if (state.current < state.top) state.top = state.current;
  if (state.current >= state.top + layout.rows) state.top = state.current - layout.rows + 1;
}

// The next item after the current one (round the end) whose hot key is c; -1 when none is.
int NextWithHotKey(const DoorMenu& menu, int current, char c) {
  for (int i = 1; i <= menu.count; ++i) {
    int item = (current + i) % menu.count;
    char hot = menu.items[item].hotKey;
    if (hot != 0 && Upper(hot) == Upper(c)) return item;
  }
  return -1;
}

// Item's row: its text cut or padded with blanks to the bar's width, in its colours.
void DrawRow(const DoorMenu& menu, const MenuLayout& layout, const MenuState& state, int item) {
  int row = layout.y + item - state.top;
  DoorGotoXY(static_cast<std::int16_t>(layout.x), static_cast<std::int16_t>(row));
  bool bar = item == state.current;
  DoorColor(bar ? menu.barFg : menu.fg, bar ? menu.barBg : menu.bg);
  const char* text = menu.items[item].text ? menu.items[item].text : "";
  Str255 line(std::string_view(text, strnlen(text, static_cast<std::size_t>(layout.width))));
  while (line.size() < static_cast<std::size_t>(layout.width)) line.push_back(' ');
  DoorWrite(line);
}

void EndDrawing(const MenuLayout& layout, const MenuState& state, std::int16_t fg,
                std::int16_t bg) {
  DoorColor(fg, bg);
  DoorGotoXY(static_cast<std::int16_t>(layout.x),
             static_cast<std::int16_t>(layout.y + state.current - state.top));
}

}  // namespace

MenuLayout LayOutMenu(const DoorMenu& menu) {
  MenuLayout layout;
  layout.x = Clamp(menu.x, 1, kLastColumn);
  layout.y = Clamp(menu.y, 1, kLastRow);
  int width = menu.width;
  if (width <= 0) {
    width = 1;
    for (int i = 0; i < menu.count; ++i) {
      const char* text = menu.items[i].text ? menu.items[i].text : "";
      int n = static_cast<int>(strnlen(text, 80));
      if (n > width) width = n;
    }
  }
  layout.width = Clamp(width, 1, kLastColumn - layout.x + 1);
  int rows = menu.rows > 0 ? menu.rows : menu.count;
  layout.rows = Clamp(rows, 1, kLastRow - layout.y + 1);
  if (layout.rows > menu.count) layout.rows = menu.count;
  return layout;
}

MenuState StartMenu(const DoorMenu& menu, const MenuLayout& layout, int start) {
  MenuState state;
  state.current = Clamp(start, 0, menu.count - 1);
  KeepInView(layout, state);
  return state;
}

MenuOutcome MenuKey(const DoorMenu& menu, const MenuLayout& layout, MenuState& state, DoorKey key) {
  int last = menu.count - 1;
  switch (key.kind) {
    case DoorKeyKind::kUp:
      state.current = state.current == 0 ? last : state.current - 1;
      break;
    case DoorKeyKind::kDown:
      state.current = state.current == last ? 0 : state.current + 1;
      break;
    case DoorKeyKind::kHome:
      state.current = 0;
      break;
    case DoorKeyKind::kEnd:
      state.current = last;
      break;
    case DoorKeyKind::kPageUp:
      state.current = Clamp(state.current - layout.rows, 0, last);
      break;
    case DoorKeyKind::kPageDown:
      state.current = Clamp(state.current + layout.rows, 0, last);
      break;
    case DoorKeyKind::kEscape:
      return MenuOutcome::kLeft;
    case DoorKeyKind::kChar: {
      char c = static_cast<char>(key.ch);
      if (key.ch == 13) return MenuOutcome::kPicked;
      if (menu.leaveKey != 0 && Upper(c) == Upper(menu.leaveKey)) return MenuOutcome::kLeft;
      int item = NextWithHotKey(menu, state.current, c);
      if (item >= 0) state.current = item;
      break;
    }
    default:
      break;
  }
  KeepInView(layout, state);
  return MenuOutcome::kGoOn;
}

void DrawMenu(const DoorMenu& menu, const MenuLayout& layout, const MenuState& state) {
  std::int16_t fg = DoorGetForeground();
  std::int16_t bg = DoorGetBackground();
  for (int i = 0; i < layout.rows; ++i) DrawRow(menu, layout, state, state.top + i);
  EndDrawing(layout, state, fg, bg);
}

void RedrawMenu(const DoorMenu& menu, const MenuLayout& layout, const MenuState& before,
                const MenuState& after) {
  if (before.top != after.top) {
    DrawMenu(menu, layout, after);
    return;
  }
  if (before.current == after.current) return;
  std::int16_t fg = DoorGetForeground();
  std::int16_t bg = DoorGetBackground();
  DrawRow(menu, layout, after, before.current);
  DrawRow(menu, layout, after, after.current);
  EndDrawing(layout, after, fg, bg);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
