#include "door/output/local_ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/door_info.h"
#include "platform/console.h"
#include "platform/testing/screen_text.h"
#include "testing/reset_all.h"

namespace {

using testing_support::AttrAt;
using testing_support::CharAt;
using testing_support::RowText;
using testing_support::RowTrimmed;

class LocalAnsiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
  }
  void Feed(std::string_view s) { LocalWriteText(s); }
  void At(int x, int y) { crt::GotoXY(x, y); }
};

// Cursor sequences from a start position, as a table.
TEST_F(LocalAnsiTest, CursorSequences) {
  struct Case {
    const char* seq;
    int fromX, fromY, wantX, wantY;
    const char* shown;  // text left in row wantY from column 1 (trimmed), or nullptr
  } cases[] = {
      {"\x1b[5H", 10, 10, 1, 5, nullptr},
      {"\x1b[10;20H", 1, 1, 20, 10, nullptr},
      {"\x1b[10;20F", 1, 1, 20, 10, nullptr},
      {"\x1b[10;H", 7, 3, 7, 3, nullptr},  // no column: nothing moves
      {"\x1b[H", 7, 3, 1, 1, nullptr},
      {"\x1b[F", 7, 3, 1, 1, nullptr},
      {"\x1b[A", 7, 3, 7, 2, nullptr},
      {"\x1b[B", 7, 3, 7, 4, nullptr},
      {"\x1b[C", 7, 3, 8, 3, nullptr},
      {"\x1b[D", 7, 3, 6, 3, nullptr},
      {"\x1b[3A", 7, 5, 7, 2, nullptr},
      {"\x1b[3B", 7, 5, 7, 8, nullptr},
      {"\x1b[3C", 7, 5, 10, 5, nullptr},
      {"\x1b[3D", 7, 5, 4, 5, nullptr},
      {"\x1b[0A", 7, 5, 7, 5, nullptr},
      {"\x1b[A", 7, 1, 7, 1, nullptr},      // top row of the window
      {"\x1b[5C", 76, 4, 76, 4, nullptr},   // four columns before the right edge
      {"\x1b[24;1H", 3, 3, 3, 3, nullptr},  // the status rows are outside the window
      {"\x1b[B", 3, 23, 3, 23, nullptr},
      {"\x1b[5;10;15H", 1, 1, 10, 5, nullptr},
      {"\x1b[;5H", 1, 2, 3, 2, "5H"},  // ";" ends the sequence, the rest is text
      {"\x1b[?7h", 1, 2, 3, 2, "7h"},
      {"\x1b[261;2H", 1, 1, 2, 5, nullptr},  // positions are taken as 8-bit values
  };
  for (const Case& c : cases) {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    At(c.fromX, c.fromY);
    Feed(c.seq);
    std::string name = std::string(c.seq + 1);
    EXPECT_EQ(crt::WhereX(), c.wantX) << name;
    EXPECT_EQ(crt::WhereY(), c.wantY) << name;
    EXPECT_TRUE(door.ansiBuffer.empty()) << name;
    if (c.shown) {
      EXPECT_EQ(RowTrimmed(c.wantY), c.shown) << name;
    }
  }
}

TEST_F(LocalAnsiTest, SaveAndRestoreCursor) {
  Feed("\x1b[u");
  EXPECT_EQ(crt::WhereX(), 1);  // before any save: column 1, row 1
  EXPECT_EQ(crt::WhereY(), 1);
  At(12, 7);
  Feed("\x1b[s");
  At(1, 20);
  Feed("\x1b[u");
  EXPECT_EQ(crt::WhereX(), 12);
  EXPECT_EQ(crt::WhereY(), 7);
  EXPECT_EQ(door.ansiSavedCol, 12);
  EXPECT_EQ(door.ansiSavedRow, 7);
}

TEST_F(LocalAnsiTest, GraphicRenditionTable) {
  struct Case {
    std::uint8_t from;
    const char* seq;
    std::uint8_t want;
  } cases[] = {
      {0x07, "\x1b[1;31;44m", 0x1C},
      {0x87, "\x1b[1;31;44m", 0x9C},
      {0x1E, "\x1b[m", 0x1E},
      {0x1E, "\x1b[0m", 0x07},
      {0x07, "\x1b[1;;5m", 0x87},
      {0x07, "\x1b[1;m", 0x07},
      {0x07, "\x1b[5m", 0x87},
      {0x70, "\x1b[1m", 0x78},
      {0x07, "\x1b[30m", 0x00},
      {0x07, "\x1b[31m", 0x04},
      {0x07, "\x1b[32m", 0x02},
      {0x07, "\x1b[33m", 0x06},
      {0x07, "\x1b[34m", 0x01},
      {0x07, "\x1b[35m", 0x05},
      {0x07, "\x1b[36m", 0x03},
      {0x0F, "\x1b[37m", 0x0F},
      {0x8F, "\x1b[40m", 0x8F},
      {0x07, "\x1b[41m", 0x47},
      {0x07, "\x1b[42m", 0x27},
      {0x07, "\x1b[43m", 0x67},
      {0x07, "\x1b[44m", 0x17},
      {0x07, "\x1b[45m", 0x57},
      {0x07, "\x1b[46m", 0x37},
      {0xF7, "\x1b[47m", 0xF7},
      {0x1E, "\x1b[4m", 0x1E},
      {0x1E, "\x1b[7;38;48;99m", 0x1E},  // others unchanged
      {0x07, "\x1b[0;5;1;31;40m", 0x8C},
      {0x07, "\x1b[65568m", 0x02},  // 16 bits: 65568 wraps to
                                    // 32, green
      {0x07, "\x1b[65566m", 0x00},  // and 65566 to 30, black
  };
  for (const Case& c : cases) {
    crt::SetTextAttr(c.from);
    Feed(c.seq);
    EXPECT_EQ(crt::TextAttr(), c.want) << (c.seq + 1) << " from " << int(c.from);
  }
}

TEST_F(LocalAnsiTest, EraseSequences) {
  auto fill = [] {
    for (int r = 1; r <= 23; ++r) {
      crt::GotoXY(1, r);
      crt::Write(std::string(r == 23 ? 79 : 80, 'x'));
    }
  };
  struct Case {
    const char* seq;
    bool cleared;
  } clears[] = {{"\x1b[2J", true},  {"\x1b[J", false},  {"\x1b[0J", false}, {"\x1b[1J", false},
                {"\x1b[02J", true}, {"\x1b[3J", false}, {"\f", true}};
  for (const Case& c : clears) {
    fill();
    At(5, 5);
    crt::SetTextAttr(0x1F);
    Feed(c.seq);
    EXPECT_EQ(CharAt(40, 12) == ' ', c.cleared) << (c.seq + 1);
    if (c.cleared) {
      EXPECT_EQ(AttrAt(40, 12), 0x1F);
      EXPECT_EQ(crt::WhereX(), 1);
      EXPECT_EQ(crt::WhereY(), 1);
    }
  }
  fill();
  At(76, 3);
  Feed("\x1b[K");
  EXPECT_EQ(RowText(3, 74, 80), "xx     ");
  EXPECT_EQ(crt::WhereX(), 76);
  At(76, 4);
  Feed("\x1b[0K");
  EXPECT_EQ(RowText(4, 74, 80), "xxxxxxx");
}

TEST_F(LocalAnsiTest, ControlCharactersInPlainText) {
  struct Case {
    int fromX;
    const char* text;
    int wantX;
    const char* row;
  } cases[] = {
      {1, "\t", 9, ""},    {8, "\t", 9, ""},   {9, "\t", 17, ""},   {1, "ab\tc", 10, "ab      c"},
      {1, "\b", 1, ""},    {1, "\x7f", 1, ""}, {1, "ab\b", 2, "a"}, {1, "ab\x7f", 2, "a"},
      {1, "a\rb", 2, "b"},
  };
  for (const Case& c : cases) {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    At(c.fromX, 1);
    Feed(c.text);
    EXPECT_EQ(crt::WhereX(), c.wantX) << c.text;
    EXPECT_EQ(RowTrimmed(1), c.row) << c.text;
  }
  testing_support::ResetAll();
  Feed(std::string_view("a\0b", 3));
  EXPECT_EQ(RowTrimmed(1), "ab");
  // A TAB in column 73 ends at the start of the next row.
  At(73, 1);
  Feed("\t");
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 2);
}

TEST_F(LocalAnsiTest, EscapeNotStartingASequence) {
  Feed("\x1b\x1b[2J");  // the first ESC shows as a character, then the window clears
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(crt::WhereX(), 1);
  testing_support::ResetAll();
  Feed("A\x1b\x1b\x1bZ");
  EXPECT_EQ(RowText(1, 1, 5), "A\x1b\x1b\x1bZ");
  testing_support::ResetAll();
  Feed("\x1b\t");  // the byte after ESC goes to the console as it is: a glyph, not a tab
  EXPECT_EQ(RowText(1, 1, 2), "\x1b\t");
  testing_support::ResetAll();
  Feed("\x1b[\x1b[2J");  // in state 2 the second ESC is dropped, so "[2J" is text
  EXPECT_EQ(RowTrimmed(1), "[2J");
}

TEST_F(LocalAnsiTest, SplitWritesActAsOne) {
  const std::string whole = "A\x1b[1;31mB\x1b[10;20HC\x1b[2;3H";
  LocalWriteText(whole);
  std::string screen(reinterpret_cast<const char*>(pc::DisplayMemory()), 4000);
  int x = crt::WhereX(), y = crt::WhereY();
  std::uint8_t attr = crt::TextAttr();
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    LocalWriteText(std::string_view(whole).substr(0, cut));
    for (char ch : whole.substr(cut)) LocalAnsiChar(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc::DisplayMemory()), 4000), screen) << cut;
    EXPECT_EQ(crt::WhereX(), x);
    EXPECT_EQ(crt::WhereY(), y);
    EXPECT_EQ(crt::TextAttr(), attr);
  }
}

TEST_F(LocalAnsiTest, BufferStateAndHostileInput) {
  Feed("\x1b");
  EXPECT_EQ(door.ansiBuffer.size(), 1u);
  Feed("[");
  EXPECT_EQ(door.ansiBuffer.size(), 2u);
  Feed("12;3");
  EXPECT_EQ(door.ansiBuffer, "\x1b[12;3");
  // Ten thousand parameters: the buffer stops at 255 bytes, the sequence still ends.
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "1;";
  Feed(many);
  EXPECT_EQ(door.ansiBuffer.size(), 255u);
  Feed("m");
  EXPECT_TRUE(door.ansiBuffer.empty());
  EXPECT_EQ(crt::TextAttr(), 0x0C);    // 12, 31, then bright again and again
  Feed("\x1b[99999999999999999999H");  // digits past 16 bits wrap
  EXPECT_TRUE(door.ansiBuffer.empty());
  Feed("ok");
  // Every byte value after every state leaves the emulator in a known state.
  for (const char* prefix : {"", "\x1b", "\x1b[", "\x1b[1"}) {
    for (int b = 0; b < 256; ++b) {
      Feed(prefix);
      LocalAnsiChar(static_cast<std::uint8_t>(b));
      EXPECT_LE(door.ansiBuffer.size(), 4u);
      door.ansiBuffer.clear();
    }
  }
}

TEST_F(LocalAnsiTest, TakeNumberAndIsDigit) {
  struct Case {
    const char* in;
    std::uint16_t n;
    const char* rest;
  } cases[] = {{"12;3H", 12, ";3H"},   {"H", 0, "H"},      {"", 0, ""},          {"007", 7, ""},
               {"65535x", 65535, "x"}, {"65536x", 0, "x"}, {"70000m", 4464, "m"}};
  for (const Case& c : cases) {
    std::uint16_t n = 99;
    EXPECT_EQ(TakeNumber(Str255(c.in), n), c.rest) << c.in;
    EXPECT_EQ(n, c.n) << c.in;
  }
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_TRUE(IsDigit('9'));
  EXPECT_FALSE(IsDigit('/'));
  EXPECT_FALSE(IsDigit(':'));
  EXPECT_FALSE(IsDigit(';'));
}

TEST_F(LocalAnsiTest, LocalColorLeavesTheAttribute) {
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg) {
      LocalColor(fg, bg);
      EXPECT_EQ(crt::TextAttr(), fg | (bg << 4));
    }
  }
}

}  // namespace
