#include "door/input/chat.h"

#include <cstddef>
#include <string_view>

#include "door/core/call_clock.h"
#include "door/core/door_info.h"
#include "door/input/detect_ansi.h"
#include "door/input/get_key.h"
#include "door/input/sysop_key.h"
#include "door/output/ansi_color.h"
#include "door/output/door_output.h"
#include "door/output/kit_texts.h"
#include "door/output/local_ansi.h"
#include "door/output/repaint.h"
#include "door/output/screen_copy.h"
#include "door/output/status_line.h"
#include "door/serial/com.h"
#include "platform/big_data.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 0x7F;  // what most terminals send for the Backspace key
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kDoubleLine = 0xCD;  // code page 437
constexpr const char* kClearAndHome = "\x1b[2J\x1b[H";

constexpr std::int16_t kFrameColour = 14;
constexpr std::int16_t kTitleColour = 10;
constexpr std::int16_t kSysopColour = 15;
constexpr std::int16_t kCallerColour = 11;

constexpr std::int16_t kFrameRow = 11;
constexpr std::int16_t kLastTextColumn = 79;  // column 80 of a pane row is never written
constexpr std::int32_t kStatusRefreshSeconds = 60;

// One side's pane: its rows, the row a scroll carries typing on in, its colour, and where that
// side's next character goes.
struct Pane {
  std::int16_t top;
  std::int16_t bottom;
  std::int16_t carryRow;
  std::int16_t colour;
  std::int16_t row;
  std::int16_t col;
};

enum class Side { kNone, kSysop, kCaller };

// The local screen as it was when chat began, put back on both screens at its end.
QUENLOW_BIG_DATA ScreenImage chatImage;
// Four pane rows for a scroll, or one row for a word wrap.
LineImage lineImage;

Pane sysopPane;
Pane callerPane;
Side lastSide = Side::kNone;

// A caller whose drop file said "no ANSI" but whose terminal answered the cursor position
// request. Such a caller has shown it understands ANSI, so for the length of the split-screen
// chat the positioning and colour sequences go to it anyway (ChatGotoXY, ChatColor), and the
// panes come out where they belong; door.ansiGraphics itself is left alone, so the rest of the
// door, and the repaint at the end, keep to what the BBS said.
bool chatAnsi = false;

// BS and DEL both erase the character before the cursor, whichever a terminal sends.
bool IsRubout(std::uint8_t c) {
  return c == kBackspace || c == kDelete;
}

Str255 OneByte(std::uint8_t c) {
  char ch = static_cast<char>(c);
  return Str255(std::string_view(&ch, 1));
}

void ChatColor(std::int16_t fg, std::int16_t bg) {
  if (!chatAnsi || door.ansiGraphics) {
    DoorColor(fg, bg);
    return;
  }
  LocalColor(fg, bg);
  if (door.baudRate != 0) ComSendString(AnsiColor(static_cast<std::uint8_t>(fg | (bg << 4))));
}

void AppendDecimal(Str255& s, std::int16_t n) {
  char digits[8];
  int count = 0;
  int value = n;
  if (value < 0) {
    s.push_back('-');
    value = -value;
  }
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) s.push_back(digits[--count]);
}

void ChatGotoXY(std::int16_t x, std::int16_t y) {
  if (!chatAnsi || door.ansiGraphics) {
    DoorGotoXY(x, y);
    return;
  }
  Str255 move("\x1b[");
  AppendDecimal(move, y);
  move.push_back(';');
  AppendDecimal(move, x);
  move.push_back('H');
  DoorWrite(move);
}

// Clears both screens and redraws the status bar as DoorClearScreen does, with the clear that
// homes the cursor also for a caller who only answered the ANSI request.
void ChatClearScreen() {
  if (!chatAnsi || door.ansiGraphics) {
    DoorClearScreen();
    return;
  }
  DoorWrite(kClearAndHome);
  DrawStatusLine(false);
}

// ---- Split-screen chat ------------------------------------------------------------------------

void DrawFrame() {
  // Split-screen chat runs only for a terminal that takes ANSI, so the clear is the sequence
  // that also homes the cursor: VT-style terminals take a form feed as a line feed.
  DoorWrite(kClearAndHome);
  ChatGotoXY(1, kFrameRow);
  ChatColor(kFrameColour, 0);
  Str255 line;
  for (int i = 0; i < 80; ++i) line.push_back(static_cast<char>(kDoubleLine));
  DoorWrite(line);
  // The title in the middle of the row ("[ Chat Mode ]" from column 33).
  const Str255& title = Texts().chatTitle;
  int titleCol = (77 - static_cast<int>(title.size())) / 2;
  ChatGotoXY(static_cast<std::int16_t>(titleCol < 1 ? 1 : titleCol), kFrameRow);
  DoorWrite("[");
  ChatColor(kTitleColour, 0);
  DoorWrite(title);
  ChatColor(kFrameColour, 0);
  DoorWrite("]");
  ChatGotoXY(1, 1);
  ChatColor(kSysopColour, 0);
}

// Colour and cursor follow the side that types; nothing is sent while the same side goes on.
void SwitchTo(Side side) {
  if (lastSide == side) return;
  lastSide = side;
  Pane& pane = side == Side::kSysop ? sysopPane : callerPane;
  ChatColor(pane.colour, 0);
  ChatGotoXY(pane.col, pane.row);
}

void NextRow(Pane& pane) {
  ++pane.row;
  pane.col = 1;
  if (pane.row == pane.bottom + 1) {
    ScrollChatPane(pane.colour);
    pane.row = pane.carryRow;
  }
  ChatGotoXY(pane.col, pane.row);
}

void WrapIntoNextRow(Pane& pane, std::uint8_t k) {
  SaveScreen(1, pane.row, 80, pane.row, &lineImage);
  Str255 line;
  const std::uint8_t* cells = lineImage.bytes;
  for (int col = 1; col <= kLastTextColumn; ++col)
    line.push_back(static_cast<char>(cells[(col - 1) * 2]));
  Str255 carry;
  WrapLastWord(line, carry, static_cast<char>(k));
  NextRow(pane);
  DoorWrite(carry);
  pane.col = static_cast<std::int16_t>(carry.size() + 1);
}

void PaneKey(Pane& pane, std::uint8_t k) {
  if (k == kEnter || (k == ' ' && pane.col == kLastTextColumn)) {
    NextRow(pane);  // a blank at the row's end only starts the next row
    return;
  }
  if (IsRubout(k)) {
    if (pane.col != 1) {  // never into the row above
      DoorWrite("\b \b");
      --pane.col;
    }
    return;
  }
  if (pane.col != 80) {
    DoorWrite(OneByte(k));
    ++pane.col;
    return;
  }
  WrapIntoNextRow(pane, k);
}

// The DOS shell (Alt+D) repaints the screen and puts the cursor back through DoorGotoXY, which
// does nothing for a caller without ANSI graphics. For a caller who answered the ANSI request
// the cursor is then elsewhere: the next character sends colour and position again.
void ResyncAfterHotKey() {
  if (!chatAnsi || lastSide == Side::kNone) return;
  const Pane& pane = lastSide == Side::kSysop ? sysopPane : callerPane;
  if (crt::WhereX() != pane.col || crt::WhereY() != pane.row) lastSide = Side::kNone;
}

// The keys the loop has seen waiting are taken at once, without a wait of their own; the bar is
// brought up to date as at the start of every wait for a key.
std::uint8_t TakeSysopKey() {
  DrawStatusLine(false);
  std::uint8_t k = SysopKey();
  // After a hot key GetKey waits and hands over the next key from either side, which is then the
  // sysop's.
  return k != 0 ? k : GetKey();
}

std::uint8_t TakeCallerKey() {
  DrawStatusLine(false);
  return ComReadChar();
}

void SplitScreenChat() {
  DrawFrame();
  sysopPane = {1, 10, 5, kSysopColour, 1, 1};
  callerPane = {12, 21, 16, kCallerColour, 12, 1};
  lastSide = Side::kNone;

  // The loop only polls (the key-pressed test is a platform poll, so it blocks briefly when
  // nobody types); the watchdogs are tested inside GetKey only after a hot key. Carrier is tested
  // on every pass, so a caller who hangs up ends the call at once with the carrier message.
  for (;;) {
    if (door.baudRate != 0 && !ComCarrier()) EndCall(EndCause::kCarrierLost, kCarrierLost);
    if (crt::KeyPressed()) {
      std::uint8_t k = TakeSysopKey();
      ResyncAfterHotKey();
      if (k == 0 || k == kFormFeed) continue;
      SwitchTo(Side::kSysop);
      if (k == kEsc) return;
      PaneKey(sysopPane, k);
    } else if (door.baudRate != 0 && ComCharReady()) {
      std::uint8_t k = TakeCallerKey();
      ResyncAfterHotKey();
      if (k == kFormFeed) continue;
      SwitchTo(Side::kCaller);
      PaneKey(callerPane, k);  // Esc from the caller is just a character
    }
  }
}

// ---- Line chat --------------------------------------------------------------------------------

void LineChatKey(std::uint8_t c) {
  if (c == kEnter) {
    DoorWriteLn("");
    DoorWriteLn("");
  } else if (c == ' ') {
    DoorWrite(OneByte(c));
  } else if (IsRubout(c)) {
    // BS, blank, BS: a caller's terminal moves back on BS without erasing, so the blank takes
    // the character away there too (the local emulator erases on BS alone).
    DoorWrite("\b \b");
  } else {
    LineChatChar(static_cast<char>(c));
  }
}

void LineChat(std::int32_t statusMark) {
  DoorWriteLn("");
  DoorWriteLn(Texts().chatEntered);
  DoorWriteLn("");
  for (;;) {
    if (door.baudRate != 0 && !ComCarrier()) {
      calllog::LogCallEnd("carrier lost");  // no message on the screens: the door just ends
      dos::Halt(0);
    }
    // The time of day read here is a platform poll, so an idle line chat does not spin.
    if (SecondsSince(statusMark) > kStatusRefreshSeconds) {
      DrawStatusLine(false);
      statusMark = SecondsOfDay();
    }
    if (crt::KeyPressed()) {
      std::uint8_t c = SysopKey();
      if (c == kEsc) break;
      if (c != 0) LineChatKey(c);
    }
    if (door.baudRate != 0 && ComCharReady()) LineChatKey(ComReadChar());
  }
  door.inChat = 0;
  DoorWriteLn("");
  DoorWriteLn(Texts().chatEnded);
  crt::Delay(1000);
}

}  // namespace

void WrapLastWord(Str255& line, Str255& carry, char c) {
  carry.clear();
  if (c == ' ') return;
  std::size_t blank = 0;  // position of the last blank, from 1; 0 when there is none
  for (std::size_t i = line.size(); i >= 1; --i) {
    if (line[i - 1] == ' ') {
      blank = i;
      break;
    }
  }
  if (blank == 0) {
    DoorWriteLn("");
    carry.push_back(c);
    return;
  }
  // Erase the blank and the word after it; the cursor ends on the blank's cell.
  for (std::size_t n = line.size() - blank + 1; n > 0; --n) DoorWrite("\b \b");
  carry.assign(line.view().substr(blank));
  carry.push_back(c);
  line.truncate(blank - 1);
}

void ScrollChatPane(std::int16_t colour) {
  std::int16_t top;
  if (colour == kSysopColour) {
    top = 1;
  } else if (colour == kCallerColour) {
    top = 12;
  } else {
    return;
  }
  SaveScreen(1, static_cast<std::int16_t>(top + 6), 80, static_cast<std::int16_t>(top + 9),
             &lineImage);
  ChatGotoXY(1, top);
  for (int i = 0; i < 10; ++i) DoorWriteLn("\x1b[K");
  ChatGotoXY(1, top);
  ChatColor(colour, 0);
  // Characters only, each row put in its place: a caller's terminal wider than 80 columns does
  // not wrap at column 80. The pane was just cleared, so trailing blanks are not sent.
  const std::uint8_t* cells = lineImage.bytes;
  for (int row = 0; row < 4; ++row) {
    Str255 text;
    for (int col = 0; col < 80; ++col)
      text.push_back(static_cast<char>(cells[row * 160 + col * 2]));
    while (!text.empty() && text.last() == ' ') text.truncate(text.size() - 1);
    if (row > 0) ChatGotoXY(1, static_cast<std::int16_t>(top + row));
    DoorWrite(text);
  }
}

void LineChatChar(char c) {
  if (crt::WhereX() != 80) {
    DoorWrite(OneByte(static_cast<std::uint8_t>(c)));
    return;
  }
  // 79 characters stand on the row. The console window starts at screen row 1, so the cursor's
  // row is also its screen row.
  std::int16_t row = static_cast<std::int16_t>(crt::WhereY());
  std::uint8_t cells[158];
  SaveScreen(1, row, 79, row, cells);
  int blankCol = 0;
  for (int col = 79; col >= 2; --col) {
    if (cells[(col - 1) * 2] == ' ') {
      blankCol = col;
      break;
    }
  }
  if (blankCol == 0) {  // one unbroken word: it just wraps
    DoorWrite(OneByte(static_cast<std::uint8_t>(c)));
    return;
  }
  int word = blankCol + 1;  // the first column of the unfinished word
  if (word == 80) {
    // The blank stands in column 79 and there is no word to move. A blank written into column 80
    // would wrap the local cursor before the line end and leave an empty row there, which a
    // caller's terminal that holds the wrap at the margin does not show: a line end alone.
    DoorWriteLn("");
    DoorWrite(OneByte(static_cast<std::uint8_t>(c)));
    return;
  }
  for (int i = 0; i < 80 - word; ++i) DoorWrite("\b \b");
  DoorWriteLn(" ");
  for (int col = word; col <= 79; ++col) DoorWrite(OneByte(cells[(col - 1) * 2]));
  DoorWrite(OneByte(static_cast<std::uint8_t>(c)));
}

void ChatMode() {
  door.inChat = 1;
  std::int32_t statusMark = SecondsOfDay();
  std::int16_t col = static_cast<std::int16_t>(crt::WhereX());
  std::int16_t row = static_cast<std::int16_t>(crt::WhereY());
  std::int16_t fg = DoorGetForeground();
  std::int16_t bg = DoorGetBackground();
  SaveScreen(1, 1, 80, 25, &chatImage);

  // DetectAnsi is asked only when the drop file said "no ANSI"; a local logon always answers yes.
  if (door.ansiGraphics || DetectAnsi()) {
    chatAnsi = !door.ansiGraphics;
    SplitScreenChat();
    door.inChat = 0;
  } else {
    chatAnsi = false;
    LineChat(statusMark);
  }

  // The caller's screen as it was before F10: cleared, repainted from the saved image, the colour
  // and the cursor put back.
  ChatColor(fg, bg);
  ChatClearScreen();
  RepaintScreen(chatImage);
  ChatColor(fg, bg);
  DoorWrite(" \b");
  ChatGotoXY(col, row);
  chatAnsi = false;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
