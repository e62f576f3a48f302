/*
 * Draws the bar through DrawStatusLine and compares the text and attributes that RowText and
 * AttrAt read back from the screen. The fixture gives each test the same door record, a manual
 * clock and the 23-row text window, so the expected columns and minutes are fixed numbers. Tests
 * then change door fields or advance the clock between drawings; a drawing with clear false shows
 * what earlier text remains under the new.
 */
#include "door/output/status_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "door/core/call_clock.h"
#include "door/core/door_info.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/pc/screen.h"
#include "platform/testing/screen_text.h"
#include "testing/reset_all.h"

namespace {

using testing_support::AttrAt;
using testing_support::RowText;

// An 80-column row of blanks with texts put at their columns, later ones over earlier ones.
std::string Row(std::initializer_list<std::pair<int, std::string>> texts) {
  // Columns are 1-based, hence col - 1. A text must end by column 80, since replace would
  // otherwise lengthen the row.
  std::string row(80, ' ');
  for (const auto& [col, text] : texts) row.replace(col - 1, text.size(), text);
  return row;
}

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first because it would undo the fields set below. minutesLeft is not set
    // here, so the 60 minutes the first test expects are what the reset leaves.
    testing_support::ResetAll();  // manual clock at 12:00:00
    door.timeOn = TimeOn{12, 0, 0};
    door.userName = "John Smith";
    door.doorName = "Quenlow v1.3";
    door.securityLevel = 10;
    door.baudRate = 2400;
    crt::Window(1, 1, 80, 23);
  }
  void TearDown() override { testing_support::ResetAll(); }
};

TEST_F(StatusLineTest, NormalLayoutCellByCell) {
  DrawStatusLine(true);
  // The 12-character title starts at 40 - 12 / 2 = 34, and on the next row the 6-character rate at
  // 55 - 6 / 2 = 52.
  EXPECT_EQ(RowText(24), Row({{2, "John Smith "}, {34, "Quenlow v1.3"}, {66, "Time On  :   0"}}));
  EXPECT_EQ(RowText(25), Row({{2, "Security Level: 10"},
                              {33, "[HOME] For Help"},
                              {52, "(2400)"},
                              {66, "Time Left : 60"}}));
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(AttrAt(col, row), 112) << col << "," << row;
}

TEST_F(StatusLineTest, HelpLayoutCellByCell) {
  door.statusHelp = 1;
  DrawStatusLine(true);
  EXPECT_EQ(
      RowText(24),
      Row({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}));
  EXPECT_EQ(RowText(25), Row({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));
}

TEST_F(StatusLineTest, WhereTheCentredTextsStart) {
  // Both starts use integer division: "(300)" gives 55 - 5 / 2 = 53, "(115200)" 55 - 8 / 2 = 51,
  // and "ABC" 40 - 3 / 2 = 39.
  struct Case {
    std::int32_t rate;
    const char* doorName;
    int rateCol;
    std::string rateText;
    int nameCol;
  } cases[] = {
      {0, "Quenlow v1.3", 52, "(LOCAL)", 34}, {2400, "Q", 52, "(2400)", 40},
      {14400, "", 52, "(14400)", 40},         {115200, "AB", 51, "(115200)", 39},
      {300, "ABC", 53, "(300)", 39},
  };
  for (const Case& c : cases) {
    testing_support::ResetAll();
    door.timeOn = TimeOn{12, 0, 0};
    door.baudRate = c.rate;
    door.doorName = c.doorName;
    crt::Window(1, 1, 80, 23);
    DrawStatusLine(true);
    EXPECT_EQ(RowText(25, c.rateCol, c.rateCol + static_cast<int>(c.rateText.size()) - 1),
              c.rateText)
        << c.rate;
    EXPECT_EQ(RowText(25, c.rateCol - 1, c.rateCol - 1), " ") << c.rate;
    std::string name = c.doorName;
    if (!name.empty()) {
      EXPECT_EQ(RowText(24, c.nameCol, c.nameCol + static_cast<int>(name.size()) - 1), name);
    }
  }
}

TEST_F(StatusLineTest, CallClockOnTheManualClock) {
  struct Case {
    int startH, startM, startS;
    int seconds;
    int minutesOn;
  } cases[] = {
      {12, 0, 0, 59, 0},    {12, 0, 0, 61, 1},
      {12, 0, 0, 3600, 60}, {23, 59, 30, 60, 1},  // 23:59:30 to 00:00:30
      {23, 59, 30, 29, 0},  {23, 0, 0, 7200, 120},
  };
  for (const Case& c : cases) {
    // Clock and timeOn start at the same moment, so the advance is the whole time on. Only full
    // minutes count: 59 seconds give 0 and 61 give 1. Midnight does not break the count: 23:00:00
    // plus 7200 seconds gives 120, and the time remaining is then -60, not held at zero.
    clockwork::UseManualClock(c.startH, c.startM, c.startS);
    door.timeOn = TimeOn{static_cast<std::uint16_t>(c.startH), static_cast<std::uint16_t>(c.startM),
                         static_cast<std::uint16_t>(c.startS)};
    door.minutesLeft = 60;
    clockwork::AdvanceSeconds(c.seconds);
    EXPECT_EQ(MinutesOn(), c.minutesOn) << c.startH << ":" << c.startM << " +" << c.seconds;
    EXPECT_EQ(TimeRemaining(), 60 - c.minutesOn);
  }
}

TEST_F(StatusLineTest, ClockFieldsOverwriteTheirOldValues) {
  door.minutesLeft = 60;
  DrawStatusLine(true);
  clockwork::AdvanceSeconds(59);
  // Nothing is cleared here: %3d pads the number to three places, so the redraw covers the old
  // digits itself.
  DrawStatusLine(false);
  EXPECT_EQ(RowText(24, 66, 79), "Time On  :   0");
  EXPECT_EQ(RowText(25, 66, 79), "Time Left : 60");
  clockwork::AdvanceSeconds(2);
  DrawStatusLine(false);
  EXPECT_EQ(RowText(24, 66, 79), "Time On  :   1");
  EXPECT_EQ(RowText(25, 66, 79), "Time Left : 59");
  door.minutesLeft = -4;  // taken away with F6
  DrawStatusLine(false);
  EXPECT_EQ(RowText(25, 66, 79), "Time Left : -5");
  // With one minute gone this gives -100, four characters wide, so the text grows to 15 and ends
  // in column 80.
  door.minutesLeft = -99;
  DrawStatusLine(false);
  EXPECT_EQ(RowText(25, 66, 80), "Time Left :-100");
}

TEST_F(StatusLineTest, LongTextsNeverWrapOrScrollTheBar) {
  door.minutesLeft = 9999;  // "Time Left :9999" reaches the last cell of the screen
  door.userName = Str255(std::string(200, 'N'));
  DrawStatusLine(true);
  EXPECT_EQ(RowText(25, 66, 80), "Time Left :9999");
  door.minutesLeft = 30000;  // one digit more than the screen has room for
  DrawStatusLine(false);
  EXPECT_EQ(RowText(25, 66, 80), "Time Left :3000");
  // Had the bar scrolled, this text would have moved up to row 24.
  EXPECT_EQ(RowText(25, 2, 19), "Security Level: 10");
  // The name is overwritten by the later texts and cut at the screen's edge.
  EXPECT_EQ(RowText(24),
            Row({{2, std::string(79, 'N')}, {34, "Quenlow v1.3"}, {66, "Time On  :   0"}}));
  EXPECT_EQ(RowText(24, 80, 80), "N");
  EXPECT_EQ(RowText(23, 1, 5), "     ");  // nothing scrolled into the text area
}

TEST_F(StatusLineTest, LeavesTheTextAreaAsItWas) {
  crt::SetTextAttr(0x1E);
  crt::GotoXY(17, 9);
  pc::Registers r;
  r.ax = 0x0100;
  r.cx = 0x0D0E;  // the shape in force before the first drawing
  pc::VideoBios(r);
  DrawStatusLine(true);
  EXPECT_EQ(crt::WhereX(), 17);
  EXPECT_EQ(crt::WhereY(), 9);
  EXPECT_EQ(crt::TextAttr(), 0x1E);
  EXPECT_EQ(door.cursorShape, 0x0D0E);
  EXPECT_EQ(pc::CursorShape(), 0x0D0E);
  // The window is rows 1 to 23 again.
  crt::GotoXY(1, 24);
  // Row 24 lies outside the window, so the move is ignored and the cursor stays on row 9.
  EXPECT_EQ(crt::WhereY(), 9);
  crt::GotoXY(1, 23);
  EXPECT_EQ(crt::WhereY(), 23);

  r.cx = 0x0607;  // a later change of shape does not count: the first one is kept
  pc::VideoBios(r);
  DrawStatusLine(false);
  EXPECT_EQ(pc::CursorShape(), 0x0D0E);
  HideCursor();
  EXPECT_EQ(pc::CursorShape(), 0x2000);
  EXPECT_FALSE(pc::CursorVisible());
  ShowCursor();
  EXPECT_TRUE(pc::CursorVisible());
}

TEST_F(StatusLineTest, NothingAtAllWhileSwitchedOff) {
  door.statusLineOn = 0;
  crt::Window(5, 5, 20, 10);
  crt::GotoXY(3, 3);
  DrawStatusLine(true);
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(AttrAt(1, 24), 0x07);
  // Still -1, so the drawing returned before HideCursor could read the shape.
  EXPECT_EQ(door.cursorShape, -1);
  crt::GotoXY(16, 6);  // the window is still 5..20 x 5..10
  EXPECT_EQ(crt::WhereX(), 16);
  // The window is 16 columns wide, so column 17 is refused and the cursor stays at 16.
  crt::GotoXY(17, 1);
  EXPECT_EQ(crt::WhereX(), 16);
}

TEST_F(StatusLineTest, RedrawWithoutClearWritesTheBlankAfterTheName) {
  door.userName = "Abcdef";
  DrawStatusLine(true);
  door.userName = "Xyz";
  DrawStatusLine(false);
  // The name is written with one blank after it: "Xyz " covers columns 2 to 5, and the old "ef"
  // stays in 6 and 7.
  EXPECT_EQ(RowText(24, 1, 8), " Xyz ef ");
}

TEST_F(StatusLineTest, LongUserNameIsOverwrittenNotShortened) {
  door.userName = "Bartholomew Fitzgerald-Montgomery III";  // reaches column 39
  DrawStatusLine(true);
  // The title is drawn after the name and over it from column 34, so 32 characters of the name
  // remain.
  EXPECT_EQ(RowText(24, 2, 33), "Bartholomew Fitzgerald-Montgomer");
  EXPECT_EQ(RowText(24, 34, 46), "Quenlow v1.3 ");
}

}  // namespace
