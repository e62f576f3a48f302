#include "door/output/local_ansi.h"

#include "door/core/door_info.h"
#include "door/output/ansi_color.h"
#include "platform/console.h"

namespace quenlow::detail {
namespace {

constexpr char kEsc = '\x1b';

// The cursor moved by n rows and columns; the console ignores a place outside the window.
void MoveBy(int dx, int dy) {
  crt::GotoXY(crt::WhereX() + dx, crt::WhereY() + dy);
}

void ApplyGraphicRendition(std::uint16_t n) {
  std::uint8_t attr = crt::TextAttr();
  if (n == 0) {
    attr = 0x07;
  } else if (n == 1) {
    attr |= 0x08;
  } else if (n == 5) {
    attr |= 0x80;
  } else if (n >= 30 && n <= 37) {
    attr = static_cast<std::uint8_t>((attr & 0xF8) | PcColourOfAnsiDigit(n - 30));
  } else if (n >= 40 && n <= 47) {
    attr = static_cast<std::uint8_t>((attr & 0x8F) | (PcColourOfAnsiDigit(n - 40) << 4));
  }
  crt::SetTextAttr(attr);
}

// State 0: plain text.
void PlainChar(std::uint8_t ch) {
  switch (ch) {
    case 0x1B:
      door.ansiBuffer.clear();
      door.ansiBuffer.push_back(kEsc);
      return;
    case 0x00:
      return;
    case 0x08:
    case 0x7F:
      if (crt::WhereX() != 1) crt::Write("\b \b");
      return;
    case 0x09:
      // At least one blank, then on to the next tab stop (or the start of the next row).
      do crt::WriteChar(' ');
      while ((crt::WhereX() - 1) % 8 != 0);
      return;
    case 0x0C:
      crt::ClrScr();
      return;
    default:
      crt::WriteChar(static_cast<char>(ch));
  }
}

// State 2: ESC "[" with no parameter yet. Every byte but a digit ends the sequence.
void SequenceStart(std::uint8_t ch) {
  if (IsDigit(static_cast<char>(ch))) {
    door.ansiBuffer.push_back(static_cast<char>(ch));
    return;
  }
  door.ansiBuffer.clear();
  switch (ch) {
    case 's':
      door.ansiSavedRow = static_cast<std::int16_t>(crt::WhereY());
      door.ansiSavedCol = static_cast<std::int16_t>(crt::WhereX());
      break;
    case 'u':
      crt::GotoXY(door.ansiSavedCol, door.ansiSavedRow);
      break;
    case 'K':
      crt::ClrEol();
      break;
    case 'H':
    case 'F':
      crt::GotoXY(1, 1);
      break;
    case 'A':
      MoveBy(0, -1);
      break;
    case 'B':
      MoveBy(0, 1);
      break;
    case 'C':
      MoveBy(1, 0);
      break;
    case 'D':
      MoveBy(-1, 0);
      break;
    default:
      break;  // dropped: the rest of the sequence shows as text
  }
}

bool Next(const Str255& s, char ch) {
  return !s.empty() && s[0] == ch;
}

// The final byte of a sequence with parameters: params holds them and the final byte.
void Perform(Str255 params) {
  char final = params[params.size() - 1];
  std::uint16_t n = 0;
  switch (final) {
    case 'H':
    case 'F': {
      params = TakeNumber(params, n);
      int row = n;
      if (!Next(params, ';')) {
        crt::GotoXY(1, row);
        break;
      }
      params.erase_front(1);
      if (!params.empty() && IsDigit(params[0])) {
        params = TakeNumber(params, n);
        crt::GotoXY(n, row);
      }
      break;
    }
    case 'A':
      TakeNumber(params, n);
      MoveBy(0, -n);
      break;
    case 'B':
      TakeNumber(params, n);
      MoveBy(0, n);
      break;
    case 'C':
      TakeNumber(params, n);
      MoveBy(n, 0);
      break;
    case 'D':
      TakeNumber(params, n);
      MoveBy(-n, 0);
      break;
    case 'J':
      TakeNumber(params, n);
      if (n == 2) crt::ClrScr();
      break;
    case 'm':
      for (;;) {
        params = TakeNumber(params, n);
        ApplyGraphicRendition(n);
        if (!Next(params, ';')) break;
        params.erase_front(1);
      }
      break;
    default:
      break;
  }
}

// State 3: collecting parameters.
void Parameters(std::uint8_t ch) {
  if (IsDigit(static_cast<char>(ch)) || ch == ';') {
    door.ansiBuffer.push_back(static_cast<char>(ch));  // a byte past 255 is lost
    return;
  }
  Str255 params = door.ansiBuffer;
  door.ansiBuffer.clear();
  params.erase_front(2);
  // 253 parameter bytes at most are left after ESC "[", so the final byte always fits.
  params.push_back(static_cast<char>(ch));
  Perform(params);
}

}  // namespace

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

Str255 TakeNumber(Str255 s, std::uint16_t& n) {
  n = 0;
  std::size_t i = 0;
  while (i < s.size() && IsDigit(s[i])) {
    n = static_cast<std::uint16_t>(n * 10 + (s[i] - '0'));
    ++i;
  }
  s.erase_front(i);
  return s;
}

void LocalAnsiChar(std::uint8_t ch) {
  switch (door.ansiBuffer.size()) {
    case 0:
      PlainChar(ch);
      return;
    case 1:
      if (ch == '[') {
        door.ansiBuffer.push_back('[');
        return;
      }
      crt::WriteChar(kEsc);
      if (ch == 0x1B) return;  // the new ESC starts afresh
      door.ansiBuffer.clear();
      crt::WriteChar(static_cast<char>(ch));
      return;
    case 2:
      SequenceStart(ch);
      return;
    default:
      Parameters(ch);
      return;
  }
}

void LocalWrite(const Str255& s) {
  LocalWriteText(s.view());
}

void LocalWriteText(std::string_view bytes) {
  for (char c : bytes) LocalAnsiChar(static_cast<std::uint8_t>(c));
}

void LocalColor(int fg, int bg) {
  LocalWrite(AnsiColor(fg | (bg << 4)));
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
