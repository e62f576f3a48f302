#include "door/output/repaint.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/core/door_info.h"
#include "door/output/ansi_color.h"
#include "door/output/door_output.h"

void RepaintScreen(const ScreenImage& image) {
  std::uint8_t lastAttr = 0;
  const std::uint8_t* cells = image.bytes;
  for (int row = 1; row <= 23; ++row) {
    int lastCol = row == 23 ? 78 : 80;  // the last two cells of row 23 would scroll the caller
    for (int col = 1; col <= lastCol; ++col) {
      std::size_t at = static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2);
      std::uint8_t attr = cells[at + 1];
      if (door.ansiGraphics && attr != lastAttr) {
        lastAttr = attr;
        DoorWrite(AnsiColor(attr));
      }
      char ch = static_cast<char>(cells[at]);
      DoorWrite(Str255(std::string_view(&ch, 1)));
    }
  }
}
