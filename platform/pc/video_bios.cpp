// The video BIOS's cursor: position and shape, served through interrupt 10h.
#include "platform/hardware.h"
#include "platform/pc/screen.h"

namespace quenlow::pc {
namespace {

// The shapes the BIOS sets for text modes: scan lines 6-7 of an 8-line colour cell, 11-12 of a
// 14-line monochrome cell.
constexpr std::uint16_t kColourShape = 0x0607;
constexpr std::uint16_t kMonoShape = 0x0B0C;
constexpr std::uint16_t kCursorOffBit = 0x2000;

int row = 0;
int column = 0;
std::uint16_t shape = kColourShape;

}  // namespace

void ResetCursorForTest() {
  row = 0;
  column = 0;
  shape = StartupVideoMode() == 7 ? kMonoShape : kColourShape;
}

int CursorRow() {
  return row;
}
int CursorColumn() {
  return column;
}

void SetCursorPosition(int r, int c) {
  row = r;
  column = c;
}

std::uint16_t CursorShape() {
  return shape;
}

bool CursorVisible() {
  return (shape & kCursorOffBit) == 0;
}

void VideoBios(Registers& regs) {
  switch (regs.ah()) {
    case 0x01:  // set cursor shape
      shape = regs.cx;
      break;
    case 0x03:  // read cursor position and shape; one page is all this adapter has
      regs.cx = shape;
      regs.dx = static_cast<std::uint16_t>((row << 8) | column);
      break;
    default:
      break;
  }
}

}  // namespace quenlow::pc
