#include "platform/host/console/terminal_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using host::ComposeFrame;
using host::Frame;
using host::RenderDiff;
using host::RenderOutput;

struct Screen {
  std::uint8_t cells[4000];
  Screen() {
    for (int i = 0; i < 4000; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  void Put(int col, int row, const char* text, std::uint8_t attr) {
    for (int i = 0; text[i]; ++i) {
      cells[((row - 1) * 80 + col - 1 + i) * 2] = static_cast<std::uint8_t>(text[i]);
      cells[((row - 1) * 80 + col - 1 + i) * 2 + 1] = attr;
    }
  }
};

RenderOutput out;

std::string Diff(const Frame& last, Frame& next) {
  RenderDiff(last, next, out);
  return std::string(out.bytes, out.size);
}

// Frames drawn one after another, as the terminal would see them.
struct Terminal {
  Frame frames[2];
  int cur = 0;
  std::string Show(const Screen& s, int row = 0, int col = 0, bool visible = true, int rows = 25,
                   int cols = 80) {
    Frame& next = frames[1 - cur];
    ComposeFrame(s.cells, row, col, visible, rows, cols, next);
    std::string bytes = Diff(frames[cur], next);
    cur = 1 - cur;
    return bytes;
  }
};

TEST(TerminalRenderTest, SgrForAttributes) {
  struct Case {
    std::uint8_t attr;
    const char* sgr;
  } cases[] = {{0x07, "\x1b[0;37;40m"},   {0x0F, "\x1b[0;97;40m"}, {0x1E, "\x1b[0;93;44m"},
               {0x70, "\x1b[0;30;47m"},   {0x4C, "\x1b[0;91;41m"}, {0x8C, "\x1b[0;91;40;5m"},
               {0xF0, "\x1b[0;30;47;5m"}, {0x08, "\x1b[0;90;40m"}, {0x36, "\x1b[0;33;46m"}};
  for (const Case& c : cases) {
    char buf[16];
    std::size_t n = host::SgrForAttribute(c.attr, buf);
    EXPECT_EQ(std::string(buf, n), c.sgr) << int(c.attr);
  }
}

TEST(TerminalRenderTest, FirstFrameIsAFullRedraw) {
  Terminal t;
  Screen s;
  s.Put(1, 1, "A", 0x1E);
  std::string bytes = t.Show(s, 0, 1);
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(bytes.find("\x1b[1;1H\x1b[0;93;44mA\x1b[0;37;40m "), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "\x1b[1;2H\x1b[?25h");
}

TEST(TerminalRenderTest, UnchangedScreenGivesNothing) {
  Terminal t;
  Screen s;
  t.Show(s);
  EXPECT_EQ(t.Show(s), "");
  EXPECT_EQ(t.Show(s), "");
}

TEST(TerminalRenderTest, ChangesAsTheBytesTheyNeed) {
  struct Case {
    const char* name;
    void (*change)(Screen&);
    int row, col;
    bool visible;
    std::string bytes;
  } cases[] = {
      {"one cell, same colour", [](Screen& s) { s.Put(10, 5, "x", 0x07); }, 0, 0, true,
       "\x1b[5;10Hx\x1b[1;1H"},
      {"one cell, new colour", [](Screen& s) { s.Put(80, 25, "\x03", 0x9C); }, 0, 0, true,
       "\x1b[25;80H\x1b[0;91;44;5m\xe2\x99\xa5\x1b[1;1H"},
      {"a run of cells", [](Screen& s) { s.Put(3, 2, "abc", 0x07); }, 0, 0, true,
       "\x1b[2;3Habc\x1b[1;1H"},
      {"two runs", [](Screen& s) { s.Put(3, 2, "ab", 0x07), s.Put(7, 2, "c", 0x07); }, 0, 0, true,
       "\x1b[2;3Hab\x1b[2;7Hc\x1b[1;1H"},
      {"the cursor lands where drawing ended", [](Screen& s) { s.Put(1, 1, "ok", 0x07); }, 0, 2,
       true, "\x1b[1;1Hok"},
      {"cursor moves only", [](Screen&) {}, 12, 39, true, "\x1b[13;40H"},
      {"cursor hidden", [](Screen&) {}, 0, 0, false, "\x1b[?25l"},
      {"a glyph, never the raw byte", [](Screen& s) { s.Put(1, 3, "\x1b[2J\a", 0x07); }, 0, 0, true,
       "\x1b[3;1H\xe2\x86\x90[2J\xe2\x80\xa2\x1b[1;1H"},
  };
  for (const Case& c : cases) {
    Terminal t;
    Screen s;
    t.Show(s);
    c.change(s);
    EXPECT_EQ(t.Show(s, c.row, c.col, c.visible), c.bytes) << c.name;
  }
}

TEST(TerminalRenderTest, CursorShownAgainIsPlacedAgain) {
  Terminal t;
  Screen s;
  t.Show(s, 3, 3);
  EXPECT_EQ(t.Show(s, 3, 3, false), "\x1b[?25l");
  s.Put(1, 1, "z", 0x07);
  EXPECT_EQ(t.Show(s, 3, 3, false), "\x1b[1;1Hz");
  EXPECT_EQ(t.Show(s, 3, 3, true), "\x1b[4;4H\x1b[?25h");
}

TEST(TerminalRenderTest, LastColumnForgetsTheCursorPosition) {
  Terminal t;
  Screen s;
  t.Show(s);
  s.Put(80, 1, "a", 0x07);
  s.Put(1, 2, "b", 0x07);
  // After column 80 the terminal may wrap or not: the next cell is placed explicitly.
  EXPECT_EQ(t.Show(s), "\x1b[1;80Ha\x1b[2;1Hb\x1b[1;1H");
}

TEST(TerminalRenderTest, OneCellChangeIsSmallAndFullScreenIsBounded) {
  Terminal t;
  Screen s;
  t.Show(s, 24, 79);
  s.Put(40, 12, "\xdb", 0xCE);
  EXPECT_LT(t.Show(s, 24, 79).size(), 40u);
  Screen all;
  for (int i = 0; i < 4000; i += 2) {
    all.cells[i] = static_cast<std::uint8_t>(i / 2);
    all.cells[i + 1] = static_cast<std::uint8_t>(i * 13);
  }
  std::string bytes = t.Show(all);
  EXPECT_GT(bytes.size(), 2000u);
  EXPECT_LT(bytes.size(), RenderOutput::kCapacity);
}

TEST(TerminalRenderTest, SmallTerminalDrawsWhatFitsAndSaysSo) {
  Terminal t;
  Screen s;
  s.Put(1, 1, "top left", 0x07);
  s.Put(60, 1, "far right", 0x07);
  s.Put(1, 20, "low row", 0x07);
  std::string bytes = t.Show(s, 0, 0, true, 10, 50);
  EXPECT_NE(bytes.find("top left"), std::string::npos);
  EXPECT_EQ(bytes.find("far right"), std::string::npos);
  EXPECT_EQ(bytes.find("low row"), std::string::npos);
  EXPECT_NE(bytes.find("Terminal 50x10 is smaller"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[11;"), std::string::npos);  // nothing below row 10
  EXPECT_EQ(bytes.find(";51H"), std::string::npos);      // nothing right of column 50
  // Cursor outside the part shown: hidden.
  EXPECT_EQ(t.Show(s, 20, 0, true, 10, 50), "\x1b[?25l");
  // A resize to full size redraws everything.
  bytes = t.Show(s, 0, 0, true, 30, 100);
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(bytes.find("far right"), std::string::npos);
  EXPECT_EQ(bytes.find("smaller"), std::string::npos);
}

// A viewer's note covers the last row it shows whole, the text centred: no cell of the row's own
// text is left beside it, and no other row changes.
TEST(TerminalRenderTest, ARowNoteTakesTheWholeLastRow) {
  Screen s;
  s.Put(2, 24, "Jane Caller", 0x70);
  s.Put(2, 25, "Security Level: 10", 0x70);
  s.Put(66, 25, "Time Left : 45", 0x70);
  struct Case {
    int rows, cols;
  } cases[] = {{25, 80}, {40, 132}, {20, 60}, {25, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    Frame f;
    ComposeFrame(s.cells, 0, 0, true, c.rows, c.cols, f);
    Frame before = f;
    host::OverlayRowNote(f, " a note ", 0x4F);
    int last = f.rows;  // the frame's last shown row, from 1
    std::string row;
    for (int col = 1; col <= f.cols; ++col) {
      int at = ((last - 1) * 80 + col - 1) * 2;
      row.push_back(static_cast<char>(f.cells[at]));
      EXPECT_EQ(f.cells[at + 1], 0x4F) << col;
    }
    int start = f.cols > 8 ? (f.cols - 8) / 2 : 0;
    std::string want(static_cast<std::size_t>(f.cols), ' ');
    want.replace(static_cast<std::size_t>(start), 8,
                 std::string(" a note ").substr(0, f.cols - start));
    EXPECT_EQ(row, want.substr(0, f.cols));
    EXPECT_EQ(std::memcmp(f.cells, before.cells, static_cast<std::size_t>(last - 1) * 160), 0);
  }
}

TEST(TerminalRenderTest, UndrawnLastFrameRedrawsAll) {
  Terminal t;
  Screen s;
  t.Show(s);
  t.frames[t.cur].drawn = false;
  std::string bytes = t.Show(s);
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_GT(bytes.size(), 2000u);
}

}  // namespace
