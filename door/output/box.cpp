// DoorBox: the frame of a box in code page 437 lines, or in ASCII for a caller without ANSI.
#include <cstdint>

#include "door/core/door_info.h"
#include "door/output/door_output.h"
#include "door/output/screen.h"

namespace quenlow::detail {
namespace {

// The window the door writes in: the rows below are the sysop's status bar.
constexpr int kLastColumn = 80;
constexpr int kLastRow = 23;

struct BoxGlyphs {
  char topLeft, top, topRight, side, bottomLeft, bottomRight;
};

constexpr BoxGlyphs kSingle{'\xDA', '\xC4', '\xBF', '\xB3', '\xC0', '\xD9'};
constexpr BoxGlyphs kDouble{'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC'};
constexpr BoxGlyphs kAsciiSingle{'+', '-', '+', '|', '+', '+'};
constexpr BoxGlyphs kAsciiDouble{'+', '=', '+', '|', '+', '+'};

// One row of the box: left, width-2 middles, right (the row of a plain caller's box is whole).
Str255 Row(char left, char middle, char right, int width) {
  Str255 row;
  row.push_back(left);
  for (int i = 0; i < width - 2; ++i) row.push_back(middle);
  row.push_back(right);
  return row;
}

void PlainBox(int x, int width, int height, const BoxGlyphs& g) {
  Str255 indent;
  for (int i = 1; i < x; ++i) indent.push_back(' ');
  for (int r = 0; r < height; ++r) {
    DoorWrite(indent);
    if (r == 0) {
      DoorWriteLn(Row(g.topLeft, g.top, g.topRight, width));
    } else if (r == height - 1) {
      DoorWriteLn(Row(g.bottomLeft, g.top, g.bottomRight, width));
    } else {
      DoorWriteLn(Row(g.side, ' ', g.side, width));
    }
  }
}

void AnsiBox(int x, int y, int width, int height, const BoxGlyphs& g) {
  auto at = [](int col, int row) {
    DoorGotoXY(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row));
  };
  at(x, y);
  DoorWrite(Row(g.topLeft, g.top, g.topRight, width));
  char side[1] = {g.side};
  for (int row = y + 1; row < y + height - 1; ++row) {
    at(x, row);
    DoorWrite(Str255(std::string_view(side, 1)));
    at(x + width - 1, row);
    DoorWrite(Str255(std::string_view(side, 1)));
  }
  at(x, y + height - 1);
  DoorWrite(Row(g.bottomLeft, g.top, g.bottomRight, width));
  at(x + 1, y + 1);
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

void DoorBox(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
             BoxLine line) {
  if (x < 1 || y < 1 || x > kLastColumn || y > kLastRow) return;
  int w = width;
  int h = height;
  if (door.ansiGraphics) {
    if (x + w - 1 > kLastColumn) w = kLastColumn - x + 1;
    if (y + h - 1 > kLastRow) h = kLastRow - y + 1;
    // The last cell of the window: a character written there scrolls the sysop's screen.
    if (x + w - 1 == kLastColumn && y + h - 1 == kLastRow) --w;
    if (w >= 2 && h >= 2) AnsiBox(x, y, w, h, line == BoxLine::kDouble ? kDouble : kSingle);
    return;
  }
  // Rows written one after another: a row reaching column 80 would wrap the sysop's screen
  // before its line end and leave an empty row there.
  if (x + w - 1 > kLastColumn - 1) w = kLastColumn - x;
  if (h > kLastRow) h = kLastRow;
  if (w >= 2 && h >= 2) PlainBox(x, w, h, line == BoxLine::kDouble ? kAsciiDouble : kAsciiSingle);
}
