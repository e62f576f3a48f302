#include "door/output/screen.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/core/door_info.h"
#include "door/output/ansi_color.h"
#include "door/output/door_output.h"
#include "door/serial/com.h"
#include "platform/console.h"
#include "platform/testing/counting_allocator.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

using testing_support::AttrAt;
using testing_support::CharAt;
using testing_support::RowText;
using testing_support::RowTrimmed;
using testing_support::TestLineTakeSent;

// A remote caller at 2400 bps on COM1, the local screen laid out as the door runs it.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    testing_support::CallerOnCom1();
    crt::Window(1, 1, 80, 23);
    crt::ClrScr();
    TestLineTakeSent();
  }
  void TearDown() override {
    ComClose();
    testing_support::ResetAll();
  }
};

std::string Colour(int attr) {
  return AnsiColor(attr).str();
}

TEST_F(ScreenTest, ControlsSendAnsiOrNothing) {
  struct Case {
    const char* name;
    bool ansi;
    void (*op)();
    std::string sent;
  } cases[] = {
      {"clear to end", true, [] { DoorClearToEndOfLine(); }, "\x1b[K"},
      {"clear to end off", false, [] { DoorClearToEndOfLine(); }, ""},
      {"save", true, [] { DoorSaveCursor(); }, "\x1b[s"},
      {"save off", false, [] { DoorSaveCursor(); }, ""},
      {"restore", true, [] { DoorRestoreCursor(); }, "\x1b[u"},
      {"restore off", false, [] { DoorRestoreCursor(); }, ""},
      {"repeat", true, [] { DoorWriteRepeat('\xC4', 5); }, std::string(5, '\xC4')},
      {"repeat off", false, [] { DoorWriteRepeat('-', 3); }, "---"},
      {"repeat 0", true, [] { DoorWriteRepeat('x', 0); }, ""},
      {"repeat negative", true, [] { DoorWriteRepeat('x', -4); }, ""},
      {"repeat 600", true, [] { DoorWriteRepeat('=', 600); }, std::string(600, '=')},
      {"number", true, [] { DoorWriteNumber(42); }, "42"},
      {"number width", true, [] { DoorWriteNumber(42, 5); }, "   42"},
      {"number zeros", true, [] { DoorWriteNumber(-42, 5, '0'); }, "-0042"},
      {"number dots", true, [] { DoorWriteNumber(-42, 5, '.'); }, "..-42"},
      {"number left", true, [] { DoorWriteNumber(7, -3); }, "7  "},
      {"number too wide", true, [] { DoorWriteNumber(123456, 3); }, "123456"},
      {"number lowest", true, [] { DoorWriteNumber(INT64_MIN); }, "-9223372036854775808"},
      {"number huge width", true, [] { DoorWriteNumber(1, 100000); }, std::string(254, ' ') + "1"},
  };
  for (const Case& c : cases) {
    door.ansiGraphics = c.ansi ? 1 : 0;
    crt::GotoXY(1, 1);
    TestLineTakeSent();
    c.op();
    EXPECT_EQ(TestLineTakeSent(), c.sent) << c.name;
  }
}

TEST_F(ScreenTest, ClearToEndOfLineErasesTheLocalRowInTheColour) {
  DoorWrite("Hello, world");
  DoorColor(7, 1);
  DoorGotoXY(6, 1);
  DoorClearToEndOfLine();
  EXPECT_EQ(RowTrimmed(1), "Hello");
  EXPECT_EQ(AttrAt(7, 1), 0x17);
  EXPECT_EQ(crt::WhereX(), 6);

  door.ansiGraphics = 0;  // the sysop's screen shows what a plain caller sees: nothing erased
  DoorGotoXY(1, 1);
  DoorWrite("\rAB");
  DoorClearToEndOfLine();
  EXPECT_EQ(RowTrimmed(1), "ABllo");
}

TEST_F(ScreenTest, SavedCursorComesBackOnTheSysopsScreen) {
  DoorGotoXY(12, 7);
  DoorSaveCursor();
  DoorGotoXY(1, 20);
  DoorWrite("elsewhere");
  DoorRestoreCursor();
  EXPECT_EQ(crt::WhereX(), 12);
  EXPECT_EQ(crt::WhereY(), 7);
}

TEST_F(ScreenTest, BoxDrawsItsFrameAndLeavesTheInsideAlone) {
  DoorGotoXY(3, 3);
  DoorWrite("keep");
  DoorColor(11, 1);
  TestLineTakeSent();
  DoorBox(2, 2, 6, 4, BoxLine::kSingle);
  std::string sent = TestLineTakeSent();
  EXPECT_EQ(RowText(2, 2, 7), "\xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(RowText(3, 2, 7), "\xB3keep\xB3");
  EXPECT_EQ(RowText(4, 2, 7), "\xB3    \xB3");
  EXPECT_EQ(RowText(5, 2, 7), "\xC0\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(AttrAt(2, 2), 0x1B);
  EXPECT_EQ(AttrAt(3, 3), 0x07);  // the inside keeps its own colour
  EXPECT_EQ(crt::WhereX(), 3);
  EXPECT_EQ(crt::WhereY(), 3);
  EXPECT_EQ(sent,
            "\x1b[2;2H\xDA\xC4\xC4\xC4\xC4\xBF\x1b[3;2H\xB3\x1b[3;7H\xB3\x1b[4;2H\xB3\x1b[4;7H\xB3"
            "\x1b[5;2H\xC0\xC4\xC4\xC4\xC4\xD9\x1b[3;3H");

  DoorBox(70, 20, 5, 3, BoxLine::kDouble);
  EXPECT_EQ(RowText(20, 70, 74), "\xC9\xCD\xCD\xCD\xBB");
  EXPECT_EQ(RowText(21, 70, 74), "\xBA   \xBA");
  EXPECT_EQ(RowText(22, 70, 74), "\xC8\xCD\xCD\xCD\xBC");
}

TEST_F(ScreenTest, BoxIsCutToTheWindowAndNeverScrollsIt) {
  DoorWrite("top row");
  DoorBox(75, 21, 20, 10, BoxLine::kSingle);  // to column 80 and row 23: one column less
  EXPECT_EQ(RowTrimmed(1), "top row");        // nothing scrolled
  EXPECT_EQ(RowText(21, 75, 80), "\xDA\xC4\xC4\xC4\xBF ");
  EXPECT_EQ(RowText(23, 75, 80), "\xC0\xC4\xC4\xC4\xD9 ");
  DoorBox(75, 1, 6, 3, BoxLine::kSingle);  // row 1 may use column 80
  EXPECT_EQ(RowText(1, 75, 80), "\xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(CharAt(80, 3), 0xD9);

  TestLineTakeSent();
  DoorBox(1, 1, 1, 5, BoxLine::kSingle);   // too narrow
  DoorBox(1, 23, 5, 5, BoxLine::kSingle);  // one row left
  DoorBox(0, 1, 5, 5, BoxLine::kSingle);   // starts outside
  DoorBox(1, 24, 5, 2, BoxLine::kSingle);  // in the status bar
  EXPECT_EQ(TestLineTakeSent(), "");
}

TEST_F(ScreenTest, PlainCallerGetsAnAsciiBoxLineByLine) {
  door.ansiGraphics = 0;
  DoorBox(3, 10, 5, 3, BoxLine::kDouble);
  EXPECT_EQ(TestLineTakeSent(), "  +===+\r\n  |   |\r\n  +===+\r\n");
  EXPECT_EQ(RowTrimmed(1), "  +===+");
  EXPECT_EQ(RowTrimmed(3), "  +===+");
  DoorBox(1, 1, 80, 2, BoxLine::kSingle);  // ends by column 79
  EXPECT_EQ(TestLineTakeSent(),
            "+" + std::string(77, '-') + "+\r\n+" + std::string(77, '-') + "+\r\n");
}

TEST_F(ScreenTest, FormatCutsAtTheMark) {
  EXPECT_EQ(DoorFormat("%d apples and %s", 3, "pears"), "3 apples and pears");
  EXPECT_EQ(DoorFormat("%s", std::string(255, 'a').c_str()), std::string(255, 'a'));
  EXPECT_EQ(DoorFormat("%s", std::string(256, 'a').c_str()), std::string(254, 'a') + ">");
  EXPECT_EQ(DoorFormat("%300d", 1), std::string(254, ' ') + ">");
  EXPECT_EQ(DoorFormat("{14}%%"), "{14}%");  // no markup in a formatted text
}

TEST_F(ScreenTest, MarkupChangesColoursAndKeepsTheRest) {
  struct Case {
    const char* text;
    std::string sent;
  } cases[] = {
      {"{14}Hi", Colour(0x0E) + "Hi"},
      {"a{15,1}b", "a" + Colour(0x1F) + "b"},
      {"{12,8}!", Colour(0x8C) + "!"},
      {"{{14}", "{14}"},
      {"{{", "{"},
      {"{", "{"},
      {"{name}", "{name}"},
      {"{16}", "{16}"},
      {"{1,16}", "{1,16}"},
      {"{014}", "{014}"},
      {"{}", "{}"},
      {"{7", "{7"},
      {"{3,}", "{3,}"},
      {"x{2}{4}y", "x" + Colour(0x02) + Colour(0x04) + "y"},
  };
  for (const Case& c : cases) {
    DoorColor(7, 0);
    TestLineTakeSent();
    DoorWriteMarkup(c.text);
    EXPECT_EQ(TestLineTakeSent(), c.sent) << c.text;
  }
  DoorColor(7, 3);
  DoorWriteMarkup("{10}g");  // the background stays
  EXPECT_EQ(crt::TextAttr(), 0x3A);

  door.ansiGraphics = 0;
  TestLineTakeSent();
  DoorWriteMarkup("{14}plain {{caller}");
  EXPECT_EQ(TestLineTakeSent(), "plain {caller}");
}

TEST_F(ScreenTest, PrintfActsOnTheFormatsMarkupOnly) {
  DoorPrintf("{14}%s{7} has %d%% left, {{%s}", "{12}Ann", 45, "x");
  EXPECT_EQ(TestLineTakeSent(), Colour(0x0E) + "{12}Ann" + Colour(0x07) + " has 45% left, {x}");
  EXPECT_EQ(RowTrimmed(1), "{12}Ann has 45% left, {x}");
  EXPECT_EQ(AttrAt(1, 1), 0x0E);
  EXPECT_EQ(AttrAt(8, 1), 0x07);
}

TEST_F(ScreenTest, PrintfTakesEveryKindOfArgument) {
  int count = 0;
  DoorPrintf("%hhd|%hu|%ld|%lld|%zu|%jd|%td|%x|%#o|%c|%5.2f|%-4s|%*d|%.*s|%Lg|%n|%p|%e", (char)65,
             (unsigned short)7, -5L, 1LL << 40, sizeof(int), (intmax_t)-1, (ptrdiff_t)3, 255u, 8,
             'Z', 3.14159, "ab", 4, 9, 2, "xyz", (long double)0.5, &count, (void*)nullptr, 1.0);
  EXPECT_EQ(TestLineTakeSent(),
            "65|7|-5|1099511627776|4|-1|3|ff|010|Z| 3.14|ab  |   9|xy|0.5||(nil)|1.000000e+00");
  EXPECT_EQ(count, 0);  // %n writes nothing
}

TEST_F(ScreenTest, PrintfCutsTheTextNotTheMarkup) {
  std::string a(250, 'a');
  DoorPrintf("{14}%s{15}bcdef", a.c_str());  // 255 bytes of text: not cut
  EXPECT_EQ(TestLineTakeSent(), Colour(0x0E) + a + Colour(0x0F) + "bcdef");
  DoorPrintf("{14}%s{15}bcdefg{7}h", a.c_str());  // 257: the 255th is the mark, the rest dropped
  EXPECT_EQ(TestLineTakeSent(), Colour(0x0E) + a + Colour(0x0F) + "bcde>");
  DoorPrintf("%s", std::string(600, 'z').c_str());
  EXPECT_EQ(TestLineTakeSent(), std::string(254, 'z') + ">");
}

TEST_F(ScreenTest, NothingIsAllocated) {
  door.baudRate = 0;  // the test line keeps what it is sent in a string of its own
  for (bool ansi : {true, false}) {
    door.ansiGraphics = ansi;
    testing_support::allocations = 0;
    testing_support::counting = true;
    DoorBox(1, 1, 30, 5, BoxLine::kDouble);
    DoorClearToEndOfLine();
    DoorSaveCursor();
    DoorRestoreCursor();
    DoorWriteRepeat('x', 700);
    DoorPrintf("{14}%s %d %5.1f %*d{7}", "text", 42, 2.5, 6, 7);
    DoorWriteMarkup("{15,1}bar{{");
    Str255 made = DoorFormat("%s/%u", "a", 3u);
    DoorWriteNumber(-1234567, 12, '0');
    testing_support::counting = false;
    EXPECT_EQ(testing_support::allocations, 0) << ansi;
    EXPECT_EQ(made, "a/3");
  }
}

}  // namespace
