#include "door/output/repaint.h"

#include <cstddef>
#include <cstdint>

#include "door/core/door_info.h"
#include "door/output/ansi_color.h"
#include "door/output/door_output.h"
#include "door/output/local_ansi.h"
#include "door/serial/com.h"
#include "platform/console.h"

namespace quenlow::detail {
namespace {

constexpr int kRows = 23;
// The last two cells of row 23 would scroll a terminal that wraps at once at its margin.
constexpr int kLastRowColumns = 78;

std::uint8_t CharOf(const ScreenImage& image, int col, int row) {
  return image.bytes[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2)];
}
std::uint8_t AttrOf(const ScreenImage& image, int col, int row) {
  return image.bytes[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2 + 1)];
}

// A caller with ANSI: each row is put in its place, then its cells go out with a colour
// sequence for each change of attribute.
void RepaintAnsi(const ScreenImage& image) {
  std::uint8_t lastAttr = 0;
  for (int row = 1; row <= kRows; ++row) {
    DoorGotoXY(1, static_cast<std::int16_t>(row));
    int lastCol = row == kRows ? kLastRowColumns : 80;
    Str255 text;
    for (int col = 1; col <= lastCol; ++col) {
      std::uint8_t attr = AttrOf(image, col, row);
      if (attr != lastAttr) {
        DoorWrite(text);
        text.clear();
        lastAttr = attr;
        DoorWrite(AnsiColor(attr));
      }
      text.push_back(static_cast<char>(CharOf(image, col, row)));
    }
    DoorWrite(text);
  }
}

// A caller without ANSI: characters only, each row without its trailing blanks and ended by
// CR LF, so that a terminal of any width shows the rows one under the other. The local screen
// gets the same characters, each row put in its place (it wraps at column 80 at once, where a
// line end after a full row would leave an empty row).
void RepaintPlain(const ScreenImage& image) {
  for (int row = 1; row <= kRows; ++row) {
    int lastCol = row == kRows ? kLastRowColumns : 80;
    while (lastCol > 0 && (CharOf(image, lastCol, row) == ' ' || CharOf(image, lastCol, row) == 0))
      --lastCol;
    Str255 text;
    for (int col = 1; col <= lastCol; ++col)
      text.push_back(static_cast<char>(CharOf(image, col, row)));
    crt::GotoXY(1, row);
    LocalWrite(text);
    if (door.baudRate == 0) continue;
    if (row > 1) ComSendString("\r\n");
    ComSendString(text);
  }
}

}  // namespace

void RepaintScreen(const ScreenImage& image) {
  if (door.ansiGraphics)
    RepaintAnsi(image);
  else
    RepaintPlain(image);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
