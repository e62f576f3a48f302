#include "door/output/door_output.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/console.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

using testing_support::AttrAt;
using testing_support::CharAt;
using testing_support::RowTrimmed;
using testing_support::TestLineTakeSent;

// A remote caller at 2400 bps on COM1, the local screen laid out as the door runs it.
class DoorOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    testing_support::CallerOnCom1(2400);
    crt::Window(1, 1, 80, 23);
  }
  void TearDown() override {
    ComClose();
    testing_support::ResetAll();
  }
};

TEST_F(DoorOutputTest, BytesTheCallerReceives) {
  struct Case {
    const char* name;
    bool ansi;
    void (*op)();
    std::string sent;
  } cases[] = {
      {"goto 1,22", true, [] { DoorGotoXY(1, 22); }, "\x1b[22;1H"},
      {"goto 80,1", true, [] { DoorGotoXY(80, 1); }, "\x1b[1;80H"},
      {"goto -3,0", true, [] { DoorGotoXY(-3, 0); }, "\x1b[0;-3H"},
      {"goto off", false, [] { DoorGotoXY(1, 22); }, ""},
      {"color 7,0", true, [] { DoorColor(7, 0); }, "\x1b[0;37;40m"},
      {"color 14,0", true, [] { DoorColor(14, 0); }, "\x1b[0;1;33;40m"},
      {"color 12,8", true, [] { DoorColor(12, 8); }, "\x1b[0;5;1;31;40m"},
      {"color off", false, [] { DoorColor(14, 0); }, ""},
      {"clear", true, [] { DoorClearScreen(); }, "\x1b[2J\x1b[H"},
      {"clear off", false, [] { DoorClearScreen(); }, "\f"},
      {"write", true, [] { DoorWrite("Hi\x1b[1m"); }, "Hi\x1b[1m"},
      {"write off", false, [] { DoorWrite("Hi\x1b[1m"); }, "Hi\x1b[1m"},  // text goes as it is
      {"write empty", true, [] { DoorWrite(""); }, ""},
      {"writeln", true,
       [] {
         DoorColor(14, 0);
         TestLineTakeSent();
         DoorWriteLn("Hi");
       },
       "Hi\x1b[0;37;40m\r\n\x1b[0;1;33;40m"},
      {"writeln off", false, [] { DoorWriteLn("Hi"); }, "Hi\r\n"},
      {"writeln empty", true, [] { DoorWriteLn(""); }, "\x1b[0;37;40m\r\n\x1b[0;37;40m"},
      {"writeln empty off", false, [] { DoorWriteLn(""); }, "\r\n"},
      {"send string", false, [] { ComSendString(Str255(std::string_view("a\0b\xff", 4))); },
       std::string("a\0b\xff", 4)},
  };
  for (const Case& c : cases) {
    door.ansiGraphics = c.ansi ? 1 : 0;
    crt::SetTextAttr(7);
    DoorGotoXY(1, 1);
    TestLineTakeSent();
    c.op();
    EXPECT_EQ(TestLineTakeSent(), c.sent) << c.name;
  }
}

TEST_F(DoorOutputTest, ColourAndCursorActOnTheLocalScreenOnlyWithAnsi) {
  DoorColor(12, 8);
  EXPECT_EQ(crt::TextAttr(), 0x8C);
  DoorGotoXY(10, 5);
  EXPECT_EQ(crt::WhereX(), 10);
  EXPECT_EQ(crt::WhereY(), 5);

  door.ansiGraphics = 0;
  DoorColor(2, 1);
  DoorGotoXY(1, 1);
  EXPECT_EQ(crt::TextAttr(), 0x8C);
  EXPECT_EQ(crt::WhereX(), 10);
  EXPECT_EQ(crt::WhereY(), 5);
}

TEST_F(DoorOutputTest, ColourReadsBackForEveryPair) {
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg) {
      DoorColor(static_cast<std::int16_t>(fg), static_cast<std::int16_t>(bg));
      EXPECT_EQ(DoorGetForeground(), fg);
      EXPECT_EQ(DoorGetBackground(), bg);
    }
  }
}

TEST_F(DoorOutputTest, GotoIntoTheStatusRowsMovesOnlyTheCaller) {
  DoorGotoXY(4, 6);
  TestLineTakeSent();
  DoorGotoXY(1, 24);
  EXPECT_EQ(TestLineTakeSent(), "\x1b[24;1H");
  EXPECT_EQ(crt::WhereX(), 4);
  EXPECT_EQ(crt::WhereY(), 6);
}

TEST_F(DoorOutputTest, WriteLnKeepsTheColourAndEndsTheLineInGrey) {
  DoorColor(14, 1);
  DoorWriteLn("Hi");
  EXPECT_EQ(RowTrimmed(1), "Hi");
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
  EXPECT_EQ(crt::WhereY(), 2);
  EXPECT_EQ(crt::TextAttr(), 0x1E);
}

TEST_F(DoorOutputTest, ClearScreenClearsTheWindowAndRedrawsTheBar) {
  door.doorName = "Quenlow v1.3";
  DoorWrite("junk");
  for (bool ansi : {true, false}) {
    door.ansiGraphics = ansi;
    DoorWrite("junk");
    DoorClearScreen();
    EXPECT_EQ(RowTrimmed(1), "") << ansi;
    EXPECT_EQ(crt::WhereX(), 1);
    EXPECT_EQ(crt::WhereY(), 1);
    EXPECT_EQ(CharAt(34, 24), 'Q') << ansi;
    EXPECT_EQ(AttrAt(34, 24), 112);
  }
}

TEST_F(DoorOutputTest, LocalRunSendsNothingAndShowsTheSame) {
  door.baudRate = 0;
  DoorColor(14, 0);
  DoorWriteLn("local");
  DoorGotoXY(3, 3);
  DoorClearScreen();
  DoorWrite("x");
  EXPECT_EQ(TestLineTakeSent(), "");
  EXPECT_EQ(RowTrimmed(1), "x");
  EXPECT_EQ(AttrAt(1, 1), 0x0E);
}

TEST_F(DoorOutputTest, RateWithoutAnOpenPortIsDroppedQuietly) {
  ComClose();
  TestLineTakeSent();
  door.comPort = 0;
  DoorWriteLn("nobody hears");
  EXPECT_EQ(TestLineTakeSent(), "");
  EXPECT_EQ(RowTrimmed(1), "nobody hears");
}

}  // namespace
