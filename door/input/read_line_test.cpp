#include <gtest/gtest.h>

#include <string>

#include "door/core/door_info.h"
#include "door/input/line_input.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"
#include "testing/scripted_session.h"

namespace {

using namespace testing_support;

constexpr std::uint8_t kF7 = 0x41;

class ReadLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = TimeOn{12, 0, 0};
  }
  void TearDown() override { ResetAll(); }

  // A caller on COM1 whose terminal takes no ANSI: what the door sends is exactly the echo.
  void RemoteCaller() { CallerOnCom1(2400, false); }
  void TimePasses() { clockwork::SetAutoAdvanceNs(2000000); }
};

struct EditCase {
  const char* name;
  std::string typed;
  int maxLength;
  LineEcho echo;
  std::string line;  // what DoorReadLine returns
  std::string sent;  // what the caller's screen gets
};

const EditCase kEditCases[] = {
    {"plain", "hello\r", 70, LineEcho::kShow, "hello", "hello\r\n"},
    {"backspace", "ab\bc\r", 70, LineEcho::kShow, "ac", "ab\b \bc\r\n"},
    {"delete", "abc\x7f\r", 70, LineEcho::kShow, "ab", "abc\b \b\r\n"},
    {"erase on an empty line",
     "\b\x7f"
     "a\r",
     70, LineEcho::kShow, "a", "a\r\n"},
    {"ctrl-u",
     "abc\x15"
     "de\r",
     70, LineEcho::kShow, "de", "abc\b \b\b \b\b \bde\r\n"},
    {"ctrl-x", "ab\x18x\r", 70, LineEcho::kShow, "x", "ab\b \b\b \bx\r\n"},
    {"other control characters", std::string("a\x01\t\x1a\0b\x07\r", 8), 70, LineEcho::kShow, "ab",
     "ab\r\n"},
    {"lf ends a line", "ab\n", 70, LineEcho::kShow, "ab", "ab\r\n"},
    {"cursor and function key sequences", "a\x1b[Ab\x1b[1;5Cc\x1bOPd\x1b[15~\r", 70,
     LineEcho::kShow, "abcd", "abcd\r\n"},
    {"esc before an ordinary key",
     "\x1b"
     "a\x1b\x1b[Bb\r",
     70, LineEcho::kShow, "ab", "ab\r\n"},
    {"code page 437 letters", "\x82t\xe9\r", 70, LineEcho::kShow, "\x82t\xe9", "\x82t\xe9\r\n"},
    {"the limit", "abcde\bx\r", 3, LineEcho::kShow, "abx", "abc\a\a\b \bx\r\n"},
    {"masked", "pw\bx\r", 70, LineEcho::kMask, "px", "**\b \b*\r\n"},
    {"masked clear", "pw\x15q\r", 70, LineEcho::kMask, "q", "**\b \b\b \b*\r\n"},
    {"no echo", "pw\bx\x15yz\r", 70, LineEcho::kNone, "yz", "\r\n"},
    {"a length below 1 is 1", "ab\r", 0, LineEcho::kShow, "a", "a\a\r\n"},
};

TEST_F(ReadLineTest, EditingKeysFromTheCaller) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    RemoteCaller();
    TestLineReceive(c.typed);
    EXPECT_EQ(DoorReadLine(c.maxLength, c.echo), c.line);
    EXPECT_EQ(TestLineTakeSent(), c.sent);
  }
}

TEST_F(ReadLineTest, AtMost255Characters) {
  RemoteCaller();
  TestLineReceive(std::string(300, 'x') + "\r");
  Str255 line = DoorReadLine(1000);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line, std::string(255, 'x'));
}

TEST_F(ReadLineTest, TheSysopsScreenShowsTheSameEcho) {
  RemoteCaller();
  crt::GotoXY(1, 5);
  TestLineReceive("hello\b\bp\r");
  EXPECT_EQ(DoorReadLine(70), "help");
  EXPECT_EQ(RowTrimmed(5), "help");
  EXPECT_EQ(crt::WhereY(), 6);  // the line end
  TestLineReceive("secret\b\r");
  EXPECT_EQ(DoorReadLine(70, LineEcho::kMask), "secre");
  EXPECT_EQ(RowTrimmed(6), "*****");
}

// A telnet caller's Enter is CR LF (or CR NUL): the LF belongs to the line it ended and must not
// end the next one as an empty line.
TEST_F(ReadLineTest, TheLfOfACrLfDoesNotEndTheNextRead) {
  RemoteCaller();
  TestLineReceive(std::string("one\r\ntwo\r\0three\r\n", 17));
  EXPECT_EQ(DoorReadLine(70), "one");
  EXPECT_EQ(DoorReadLine(70), "two");
  EXPECT_EQ(DoorReadLine(70), "three");
  // A caller whose Enter is LF alone, pressed twice: two lines, the second empty.
  TestLineReceive("four\n\n");
  EXPECT_EQ(DoorReadLine(70), "four");
  EXPECT_EQ(DoorReadLine(70), "");
  // Two CRs are two Enters.
  TestLineReceive("\r\r");
  EXPECT_EQ(DoorReadLine(70), "");
  EXPECT_EQ(DoorReadLine(70), "");
  // The LF is passed over only right after the CR.
  TestLineReceive("five\rx\n");
  EXPECT_EQ(DoorReadLine(70), "five");
  EXPECT_EQ(DoorReadLine(70), "x");
}

TEST_F(ReadLineTest, TheSysopsKeysKeepWorkingWhileALineIsTyped) {
  RemoteCaller();
  StartSession({Caller("ab"), ExtendedKey(kF7), Keys("c"), ExtendedKey(0x48), Caller("d\r")}, true);
  Str255 line;
  DoorRun run = RunAsDoor([&] { line = DoorReadLine(70); });
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(line, "abcd");  // the sysop's own key goes into the line; the arrow is swallowed
  EXPECT_EQ(door.minutesLeft, 65);
  EXPECT_EQ(SessionSent(), "abcd\r\n");
}

// The sysop breaks into chat halfway through a line: what either side types in chat stays out of
// the line, the screen comes back as it was, and the caller finishes the line.
TEST_F(ReadLineTest, ChatHalfwayThroughALine) {
  RemoteCaller();
  door.ansiGraphics = 1;
  door.userName = "Jane Caller";
  clockwork::SetAutoAdvanceNs(100000);
  crt::GotoXY(1, 5);
  StartSession({Caller("hel"), ExtendedKey(0x44), Keys("hi there"), Caller("yo"), Keys("\x1b"),
                Caller("lo\r")},
               true);
  Str255 line;
  DoorRun run = RunAsDoor([&] { line = DoorReadLine(70); });
  ASSERT_TRUE(run.returned) << run.exitCode;
  EXPECT_EQ(line, "hello");
  EXPECT_EQ(RowTrimmed(5), "hello");
  EXPECT_EQ(door.inChat, 0);
}

TEST_F(ReadLineTest, ALocalKeyWinsOverAReceivedByte) {
  RemoteCaller();
  TestLineReceive("r\r");
  crt::PushKeys("l\r");
  EXPECT_EQ(DoorReadLine(70), "l");
  EXPECT_EQ(DoorReadLine(70), "r");
}

TEST_F(ReadLineTest, ALocalLogonReadsTheKeyboard) {
  door.baudRate = 0;
  crt::GotoXY(1, 3);
  crt::PushKeys("sysop\b\bp\r");
  EXPECT_EQ(DoorReadLine(20), "sysp");
  EXPECT_EQ(RowTrimmed(3), "sysp");
}

struct GuardCase {
  const char* name;
  std::int16_t minutesLeft;
  bool hangUp;
  const char* message;
};

TEST_F(ReadLineTest, TheCallsGuardsHoldHalfwayThroughALine) {
  const GuardCase cases[] = {
      {"carrier", 60, true, "Loss of Carrier Detected!  Returning to BBS!"},
      {"inactivity", 60, false, "Keyboard input time has expired!"},
      {"time limit", 1, false, "Sorry, your time has expired!"},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = TimeOn{12, 0, 0};
    RemoteCaller();
    door.minutesLeft = c.minutesLeft;
    std::vector<SessionStep> steps = {Caller("half a li")};
    if (c.hangUp) steps.push_back(CarrierOff());
    StartSession(steps, true);
    TimePasses();
    DoorRun run = RunAsDoor([] { DoorReadLine(70); });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.returned);
    EXPECT_NE(SessionSent().find(c.message), std::string::npos);
  }
}

}  // namespace
