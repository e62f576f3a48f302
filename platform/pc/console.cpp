// The text-mode console on the PC model's display memory: window, cursor, attribute, clearing,
// character output with scrolling. Positions are kept whole-screen and counted from 1 here;
// the interface speaks in window-relative ones.
#include "platform/console.h"

#include <cstring>

#include "platform/clock/clock.h"
#include "platform/pc/idle_observer.h"
#include "platform/pc/screen.h"

namespace quenlow::crt {
namespace {

struct Console {
  int left = 1, top = 1, right = 80, bottom = 25;  // the window, whole-screen
  std::uint8_t attr = 0x07;
  bool checkSnow = false;
};

Console con;

std::uint8_t* Cell(int col, int row) {
  return pc::DisplayMemory() + ((row - 1) * pc::kScreenColumns + (col - 1)) * 2;
}

// The console's cursor is the video BIOS's cursor, as on the PC.
int Col() {
  return pc::CursorColumn() + 1;
}
int Row() {
  return pc::CursorRow() + 1;
}
void Place(int col, int row) {
  pc::SetCursorPosition(row - 1, col - 1);
}

void FillRow(int row, int from, int to) {
  std::uint8_t* p = Cell(from, row);
  for (int c = from; c <= to; ++c, p += 2) {
    p[0] = ' ';
    p[1] = con.attr;
  }
}

void ScrollUp() {
  int width = (con.right - con.left + 1) * 2;
  for (int r = con.top; r < con.bottom; ++r)
    std::memmove(Cell(con.left, r), Cell(con.left, r + 1), width);
  FillRow(con.bottom, con.left, con.right);
  pc::NoteScreenWrite();
}

void LineFeed(int col, int row) {
  if (row < con.bottom) {
    Place(col, row + 1);
  } else {
    ScrollUp();
    Place(col, row);
  }
}

}  // namespace

void Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > pc::kScreenColumns || y2 > pc::kScreenRows || x1 > x2 || y1 > y2)
    return;
  con.left = x1;
  con.top = y1;
  con.right = x2;
  con.bottom = y2;
  Place(x1, y1);
}

int WhereX() {
  return Col() - con.left + 1;
}

int WhereY() {
  return Row() - con.top + 1;
}

void GotoXY(int x, int y) {
  x &= 0xFF;
  y &= 0xFF;
  if (x < 1 || y < 1) return;
  int col = con.left + x - 1;
  int row = con.top + y - 1;
  if (col > con.right || row > con.bottom) return;
  Place(col, row);
}

std::uint8_t TextAttr() {
  return con.attr;
}

void SetTextAttr(std::uint8_t attr) {
  con.attr = attr;
}

void ClrScr() {
  for (int r = con.top; r <= con.bottom; ++r) FillRow(r, con.left, con.right);
  Place(con.left, con.top);
  pc::NoteScreenWrite();
}

void ClrEol() {
  FillRow(Row(), Col(), con.right);
}

void WriteChar(char ch) {
  int col = Col();
  int row = Row();
  // A cursor left outside the window (the window changed under it) writes from the window's
  // edge, never outside it.
  if (col < con.left || col > con.right || row < con.top || row > con.bottom) {
    col = col < con.left ? con.left : (col > con.right ? con.left : col);
    row = row < con.top ? con.top : (row > con.bottom ? con.bottom : row);
  }
  switch (static_cast<std::uint8_t>(ch)) {
    case 0x07:
      pc::RingBell();
      Place(col, row);
      return;
    case 0x08:
      Place(col > con.left ? col - 1 : col, row);
      return;
    case 0x0D:
      Place(con.left, row);
      return;
    case 0x0A:
      LineFeed(col, row);
      return;
    default:
      break;
  }
  std::uint8_t* p = Cell(col, row);
  p[0] = static_cast<std::uint8_t>(ch);
  p[1] = con.attr;
  pc::NoteScreenWrite();
  if (col < con.right)
    Place(col + 1, row);
  else
    LineFeed(con.left, row);
}

void Write(std::string_view bytes) {
  for (char c : bytes) WriteChar(c);
}

void Delay(int ms) {
  if (ms <= 0) return;
  pc::ReportWait(0);  // what was written before the pause is shown during it
  clockwork::SleepMs(ms);
}

void SetCheckSnow(bool on) {
  con.checkSnow = on;
}

bool CheckSnow() {
  return con.checkSnow;
}

std::uint8_t LastMode() {
  return pc::StartupVideoMode();
}

void ResetKeyboardForTest();

void ResetForTest() {
  con = Console{};
  pc::AttachCgaRegisters();
  pc::ResetScreenForTest();
  ResetKeyboardForTest();
}

}  // namespace quenlow::crt
