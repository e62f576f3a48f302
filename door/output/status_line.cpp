#include "door/output/status_line.h"

#include <cstdio>
#include <string_view>

#include "door/core/call_clock.h"
#include "door/core/door_info.h"
#include "platform/console.h"
#include "platform/hardware.h"

namespace quenlow::detail {
namespace {

constexpr std::uint8_t kBarAttr = 112;
constexpr std::uint16_t kCursorOff = 0x2000;

void NoteCursorShape() {
  if (door.cursorShape != -1) return;
  pc::Registers r;
  r.ax = 0x0300;  // read cursor position and shape, page 0 (BH)
  pc::Intr(0x10, r);
  door.cursorShape = static_cast<std::int16_t>(r.cx);
}

void SetCursorShape(std::uint16_t shape) {
  pc::Registers r;
  r.ax = 0x0100;
  r.cx = shape;
  pc::Intr(0x10, r);
}

// Text at a column of the bar's window row (1 = screen row 24, 2 = row 25). What would pass the
// screen's right edge is not shown: written on, it would wrap and, on the last row, scroll the
// bar up by a row. The last cell of row 25 is put in place without moving the cursor past it.
void PutAt(int col, int row, std::string_view text) {
  if (col < 1) {
    std::size_t skip = static_cast<std::size_t>(1 - col);
    text = skip < text.size() ? text.substr(skip) : std::string_view();
    col = 1;
  }
  std::size_t room = static_cast<std::size_t>(81 - col);
  if (text.size() > room) text = text.substr(0, room);
  if (text.empty()) return;
  crt::GotoXY(col, row);
  bool reachesLastCell = row == 2 && col + static_cast<int>(text.size()) - 1 == 80;
  if (!reachesLastCell) {
    crt::Write(text);
    return;
  }
  crt::Write(text.substr(0, text.size() - 1));
  std::uint8_t* cell = pc::VideoMemory(door.videoSegment) + (24 * 80 + 79) * 2;
  cell[0] = static_cast<std::uint8_t>(text.back());
  cell[1] = crt::TextAttr();
}

std::string_view Number(char (&buf)[16], const char* format, int value) {
  int n = std::snprintf(buf, sizeof buf, format, value);
  return std::string_view(buf, static_cast<std::size_t>(n));
}

void NormalLayout() {
  char num[16];
  char line[32];
  Str255 name = door.userName;
  name.push_back(' ');  // a name of 255 bytes has no room for it, and needs none on screen
  PutAt(2, 1, name.view());
  std::string_view title = door.doorName.view();
  PutAt(40 - static_cast<int>(title.size() / 2), 1, title);
  int n = std::snprintf(line, sizeof line, "Time On  : %s", Number(num, "%3d", MinutesOn()).data());
  PutAt(66, 1, std::string_view(line, static_cast<std::size_t>(n)));

  n = std::snprintf(line, sizeof line, "Security Level: %d", door.securityLevel);
  PutAt(2, 2, std::string_view(line, static_cast<std::size_t>(n)));
  PutAt(33, 2, "[HOME] For Help");
  if (door.baudRate == 0)
    n = std::snprintf(line, sizeof line, "(LOCAL)");
  else
    n = std::snprintf(line, sizeof line, "(%ld)", static_cast<long>(door.baudRate));
  PutAt(55 - n / 2, 2, std::string_view(line, static_cast<std::size_t>(n)));
  n = std::snprintf(line, sizeof line, "Time Left :%s", Number(num, "%3d", TimeRemaining()).data());
  PutAt(66, 2, std::string_view(line, static_cast<std::size_t>(n)));
}

void HelpLayout() {
  PutAt(2, 1, "[F6] Take 5 Minutes");
  PutAt(30, 1, "[ALT]+[D] Drop To DOS");
  PutAt(65, 1, "[F9] Quit Door");
  PutAt(2, 2, "[F7] Give 5 Minutes");
  PutAt(30, 2, "[F10] Chat Mode");
}

}  // namespace

void HideCursor() {
  NoteCursorShape();
  SetCursorShape(kCursorOff);
}

void ShowCursor() {
  NoteCursorShape();
  SetCursorShape(static_cast<std::uint16_t>(door.cursorShape));
}

void DrawStatusLine(bool clear) {
  if (!door.statusLineOn) return;
  HideCursor();
  int col = crt::WhereX();
  int row = crt::WhereY();
  std::uint8_t attr = crt::TextAttr();
  crt::Window(1, 24, 80, 25);
  crt::SetTextAttr(kBarAttr);
  if (clear) crt::ClrScr();
  if (door.statusHelp)
    HelpLayout();
  else
    NormalLayout();
  crt::Window(1, 1, 80, 23);
  crt::GotoXY(col, row);
  crt::SetTextAttr(attr);
  ShowCursor();
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
