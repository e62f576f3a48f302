#include "platform/host/console/terminal_render.h"

#include <cstdio>
#include <cstring>

#include "platform/host/line/cp437_glyphs.h"
#include "platform/pc_ansi_colours.h"

namespace quenlow::host {
namespace {

// The notice on a small terminal: black on light grey, like the status bar.
constexpr std::uint8_t kNoticeAttr = 0x70;

struct Writer {
  RenderOutput& out;
  void Bytes(const char* p, std::size_t n) {
    if (out.size + n > RenderOutput::kCapacity) return;  // cannot happen within a frame
    std::memcpy(out.bytes + out.size, p, n);
    out.size += n;
  }
  void Text(const char* s) { Bytes(s, std::strlen(s)); }
  void MoveTo(int row, int col) {
    char seq[16];
    int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row + 1, col + 1);
    Bytes(seq, static_cast<std::size_t>(n));
  }
};

}  // namespace

std::size_t SgrForAttribute(std::uint8_t attr, char* out) {
  std::size_t n = 0;
  out[n++] = '\x1b';
  out[n++] = '[';
  out[n++] = '0';
  out[n++] = ';';
  out[n++] = (attr & 0x08) ? '9' : '3';
  out[n++] = pc::kAnsiDigitOfPcColour[attr & 7];
  out[n++] = ';';
  out[n++] = '4';
  out[n++] = pc::kAnsiDigitOfPcColour[(attr >> 4) & 7];
  if (attr & 0x80) {
    out[n++] = ';';
    out[n++] = '5';
  }
  out[n++] = 'm';
  return n;
}

void ComposeFrame(const std::uint8_t* video, int cursorRow, int cursorCol, bool cursorVisible,
                  int termRows, int termCols, Frame& frame) {
  std::memcpy(frame.cells, video, sizeof frame.cells);
  frame.rows = termRows < 1 ? 1 : (termRows > 25 ? 25 : termRows);
  frame.cols = termCols < 1 ? 1 : (termCols > 80 ? 80 : termCols);
  frame.cursorRow = cursorRow;
  frame.cursorCol = cursorCol;
  frame.cursorVisible = cursorVisible;
  if (termRows >= 25 && termCols >= 80) return;
  char notice[96];
  int n = std::snprintf(notice, sizeof notice,
                        " Terminal %dx%d is smaller than the door's 80x25 screen ",
                        termCols < 0 ? 0 : termCols, termRows < 0 ? 0 : termRows);
  std::uint8_t* row = frame.cells + (frame.rows - 1) * 160;
  for (int c = 0; c < frame.cols; ++c) {
    row[2 * c] = c < n ? static_cast<std::uint8_t>(notice[c]) : ' ';
    row[2 * c + 1] = kNoticeAttr;
  }
}

void OverlayRowNote(Frame& frame, std::string_view text, std::uint8_t attr) {
  int len = static_cast<int>(text.size() < 80 ? text.size() : 80);
  int start = frame.cols > len ? (frame.cols - len) / 2 : 0;
  std::uint8_t* row = frame.cells + (frame.rows - 1) * 160;
  for (int c = 0; c < frame.cols; ++c) {
    int i = c - start;
    row[2 * c] =
        i >= 0 && i < len ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]) : ' ';
    row[2 * c + 1] = attr;
  }
}

void RenderDiff(const Frame& last, Frame& next, RenderOutput& out) {
  out.size = 0;
  Writer w{out};
  bool full = !last.drawn || last.rows != next.rows || last.cols != next.cols;
  int attr = full ? -1 : last.terminalAttr;
  if (full) w.Text("\x1b[0m\x1b[H\x1b[2J");

  // Where the terminal's cursor is while drawing; -1 when unknown (after the last column the
  // terminal may be waiting to wrap).
  int curRow = -1, curCol = -1;
  bool wrote = false;
  for (int r = 0; r < next.rows; ++r) {
    for (int c = 0; c < next.cols; ++c) {
      int at = (r * 80 + c) * 2;
      std::uint8_t ch = next.cells[at];
      std::uint8_t a = next.cells[at + 1];
      if (!full && last.cells[at] == ch && last.cells[at + 1] == a) continue;
      if (r != curRow || c != curCol) w.MoveTo(r, c);
      if (a != attr) {
        char sgr[16];
        w.Bytes(sgr, SgrForAttribute(a, sgr));
        attr = a;
      }
      const Glyph& g = Cp437Glyph(ch);
      w.Bytes(g.bytes, g.size);
      wrote = true;
      curRow = r;
      curCol = c + 1 < next.cols ? c + 1 : -1;
      if (curCol < 0) curRow = -1;
    }
  }

  bool cursorShown = next.cursorVisible && next.cursorRow >= 0 && next.cursorRow < next.rows &&
                     next.cursorCol >= 0 && next.cursorCol < next.cols;
  bool lastShown = last.drawn && last.cursorVisible && last.cursorRow >= 0 &&
                   last.cursorRow < last.rows && last.cursorCol >= 0 && last.cursorCol < last.cols;
  if (cursorShown) {
    bool moved = full || wrote || !lastShown || last.cursorRow != next.cursorRow ||
                 last.cursorCol != next.cursorCol;
    if (moved && (curRow != next.cursorRow || curCol != next.cursorCol))
      w.MoveTo(next.cursorRow, next.cursorCol);
  }
  if (full || cursorShown != lastShown) w.Text(cursorShown ? "\x1b[?25h" : "\x1b[?25l");
  next.drawn = true;
  next.terminalAttr = attr;
}

}  // namespace quenlow::host
