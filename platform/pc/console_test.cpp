#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/pc/screen.h"
#include "platform/testing/screen_text.h"

namespace {

using testing_support::AttrAt;
using testing_support::CharAt;
using testing_support::RowText;
using testing_support::RowTrimmed;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { crt::ResetForTest(); }
  void TearDown() override {
    crt::ResetForTest();
    clockwork::UseRealClock();
  }
};

TEST_F(ConsoleTest, WritesInTheCurrentAttributeAndAdvances) {
  crt::SetTextAttr(0x1E);
  crt::Write("Hi");
  EXPECT_EQ(RowText(1, 1, 3), "Hi ");
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
  EXPECT_EQ(AttrAt(2, 1), 0x1E);
  EXPECT_EQ(AttrAt(3, 1), 0x07);
  EXPECT_EQ(crt::WhereX(), 3);
  EXPECT_EQ(crt::WhereY(), 1);
}

TEST_F(ConsoleTest, ControlCharactersOfTheConsole) {
  struct Case {
    const char* text;
    int x, y;
    const char* row1;
    const char* row2;
  } cases[] = {
      {"ab\rc", 2, 1, "cb", ""},
      {"ab\nc", 4, 2, "ab", "  c"},  // LF keeps the column
      {"ab\r\nc", 2, 2, "ab", "c"},
      {"ab\b\bX", 2, 1, "Xb", ""},                 // BS moves left without erasing
      {"\b\bX", 2, 1, "X", ""},                    // not past the left edge
      {"a\ab", 3, 1, "ab", ""},                    // BEL takes no cell
      {"\x01\x1b\x7f", 4, 1, "\x01\x1b\x7f", ""},  // other bytes are glyphs
  };
  for (const Case& c : cases) {
    crt::ResetForTest();
    crt::Write(c.text);
    EXPECT_EQ(crt::WhereX(), c.x) << c.text;
    EXPECT_EQ(crt::WhereY(), c.y) << c.text;
    EXPECT_EQ(RowTrimmed(1), c.row1) << c.text;
    EXPECT_EQ(RowTrimmed(2), c.row2) << c.text;
  }
  crt::ResetForTest();
  crt::Write("\a\a");
  EXPECT_EQ(pc::BellCount(), 2u);
}

TEST_F(ConsoleTest, WrapsAtTheWindowsRightEdgeAndScrollsAtItsBottom) {
  crt::Window(11, 3, 20, 4);  // ten columns, two rows
  crt::SetTextAttr(0x20);
  crt::Write("0123456789abcdefghijKLM");
  // The first row scrolled away; the new bottom row is blank in the current attribute.
  EXPECT_EQ(RowText(3, 11, 20), "abcdefghij");
  EXPECT_EQ(RowText(4, 11, 20), "KLM       ");
  EXPECT_EQ(AttrAt(20, 4), 0x20);
  EXPECT_EQ(crt::WhereX(), 4);
  EXPECT_EQ(crt::WhereY(), 2);
  // Nothing outside the window was touched.
  EXPECT_EQ(RowTrimmed(2), "");
  EXPECT_EQ(RowTrimmed(5), "");
  EXPECT_EQ(CharAt(10, 3), ' ');
  EXPECT_EQ(CharAt(21, 4), ' ');
  EXPECT_EQ(AttrAt(21, 4), 0x07);
}

TEST_F(ConsoleTest, LastCellOfTheScreenScrollsTheWholeScreen) {
  crt::GotoXY(1, 1);
  crt::Write("top");
  crt::GotoXY(80, 25);
  crt::Write("Z");
  EXPECT_EQ(CharAt(80, 24), 'Z');
  EXPECT_EQ(RowTrimmed(25), "");
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 25);
}

TEST_F(ConsoleTest, PlacementOutsideTheWindowIsIgnored) {
  crt::Window(1, 1, 80, 23);
  struct Case {
    int x, y;
    int wantX, wantY;
  } cases[] = {
      {10, 5, 10, 5}, {80, 23, 80, 23}, {81, 5, 5, 5}, {10, 24, 5, 5},
      {0, 5, 5, 5},   {10, 0, 5, 5},    {-1, 5, 5, 5}, {256 + 7, 6, 7, 6},  // taken as 8-bit values
  };
  for (const Case& c : cases) {
    crt::GotoXY(5, 5);
    crt::GotoXY(c.x, c.y);
    EXPECT_EQ(crt::WhereX(), c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(crt::WhereY(), c.wantY) << c.x << "," << c.y;
  }
}

TEST_F(ConsoleTest, WindowIsRelativeAndInvalidWindowsAreIgnored) {
  crt::Window(1, 24, 80, 25);
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 1);
  crt::GotoXY(2, 2);
  crt::Write("x");
  EXPECT_EQ(CharAt(2, 25), 'x');
  for (auto w : {std::array<int, 4>{0, 1, 80, 25},
                 {1, 1, 81, 25},
                 {1, 0, 80, 25},
                 {1, 1, 80, 26},
                 {50, 1, 40, 25},
                 {1, 20, 80, 10}}) {
    crt::Window(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(crt::WhereX(), 3) << w[0] << " " << w[1] << " " << w[2] << " " << w[3];
    EXPECT_EQ(crt::WhereY(), 2);
  }
}

TEST_F(ConsoleTest, ClearWindowAndClearToEndOfRow) {
  for (int r = 1; r <= 25; ++r) {
    crt::GotoXY(1, r);
    crt::Write(std::string(r == 25 ? 79 : 80, '#'));
  }
  crt::Window(5, 2, 10, 3);
  crt::SetTextAttr(0x4F);
  crt::ClrScr();
  EXPECT_EQ(RowText(2, 4, 11), "#      #");
  EXPECT_EQ(RowText(3, 4, 11), "#      #");
  EXPECT_EQ(AttrAt(5, 2), 0x4F);
  EXPECT_EQ(RowText(4, 5, 10), "######");
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 1);

  crt::Window(1, 1, 80, 25);
  crt::GotoXY(78, 7);
  crt::ClrEol();
  EXPECT_EQ(RowText(7, 76, 80), "##   ");
  EXPECT_EQ(crt::WhereX(), 78);  // the cursor does not move
}

TEST_F(ConsoleTest, CursorIsTheVideoBiosCursor) {
  crt::Window(1, 5, 80, 10);
  crt::GotoXY(3, 2);
  EXPECT_EQ(pc::CursorColumn(), 2);
  EXPECT_EQ(pc::CursorRow(), 5);
}

TEST_F(ConsoleTest, ReadKeyGivesExtendedKeysAsZeroThenScanCode) {
  EXPECT_FALSE(crt::KeyPressed());
  crt::PushKey('a');
  crt::PushExtendedKey(0x3B);
  crt::PushKeys("\r");
  ASSERT_TRUE(crt::KeyPressed());
  EXPECT_EQ(crt::ReadKey(), 'a');
  EXPECT_EQ(crt::ReadKey(), 0);
  EXPECT_EQ(crt::ReadKey(), 0x3B);
  EXPECT_EQ(crt::ReadKey(), '\r');
  EXPECT_FALSE(crt::KeyPressed());
  crt::SetKeyboardEnded(true);
  EXPECT_EQ(crt::ReadKey(), 0x1A);  // an ended keyboard never blocks a read
}

TEST_F(ConsoleTest, ReadLineEditsAndEchoes) {
  struct Case {
    const char* keys;
    const char* line;
    const char* shown;
  } cases[] = {
      {"hello\r", "hello", "hello"}, {"helo\bp\r", "help", "help"},
      {"\b\bok\r", "ok", "ok"},      {"wrong\x1bright\r", "right", "right"},
      {"a\tb\r", "ab", "ab"},  // control keys other than BS and Esc are not taken
  };
  for (const Case& c : cases) {
    crt::ResetForTest();
    crt::PushKeys(c.keys);
    Str255 line;
    ASSERT_TRUE(crt::ReadLine(line)) << c.keys;
    EXPECT_EQ(line, c.line) << c.keys;
    EXPECT_EQ(RowTrimmed(1), c.shown) << c.keys;
    EXPECT_EQ(crt::WhereY(), 2) << c.keys;  // Enter ends the line with CR LF
  }
}

TEST_F(ConsoleTest, ReadLineWithExtendedKeysAndAtTheEndOfInput) {
  crt::PushKey('x');
  crt::PushExtendedKey(0x48);
  crt::PushKeys("y\r");
  Str255 line;
  ASSERT_TRUE(crt::ReadLine(line));
  EXPECT_EQ(line, "xy");

  crt::PushKeys("part");
  crt::SetKeyboardEnded(true);
  ASSERT_TRUE(crt::ReadLine(line));  // what was typed before the end still counts
  EXPECT_EQ(line, "part");
  EXPECT_FALSE(crt::ReadLine(line));
  EXPECT_TRUE(line.empty());
}

TEST_F(ConsoleTest, DelayMovesTheClockAndSnowOptionAndMode) {
  clockwork::UseManualClock(12, 0, 0);
  std::int64_t before = clockwork::MonotonicNs();
  crt::Delay(1500);
  EXPECT_EQ(clockwork::MonotonicNs() - before, 1500LL * 1000000);
  EXPECT_FALSE(crt::CheckSnow());
  crt::SetCheckSnow(true);
  EXPECT_TRUE(crt::CheckSnow());
  EXPECT_EQ(crt::LastMode(), 3);
  pc::SetStartupVideoModeForTest(7);
  EXPECT_EQ(crt::LastMode(), 7);
  EXPECT_EQ(pc::DisplaySegment(), 0xB000);
  pc::SetStartupVideoModeForTest(3);
}

TEST_F(ConsoleTest, ResetPutsEverythingBack) {
  crt::Window(2, 2, 10, 10);
  crt::SetTextAttr(0x70);
  crt::Write("x");
  crt::PushKey('k');
  crt::SetCheckSnow(true);
  crt::ResetForTest();
  EXPECT_EQ(crt::TextAttr(), 0x07);
  EXPECT_EQ(CharAt(2, 2), ' ');
  EXPECT_FALSE(crt::KeyPressed());
  EXPECT_FALSE(crt::CheckSnow());
  crt::GotoXY(80, 25);
  EXPECT_EQ(crt::WhereX(), 80);
}

}  // namespace
