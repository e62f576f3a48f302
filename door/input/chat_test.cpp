#include "door/input/chat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/core/door_info.h"
#include "door/input/get_key.h"
#include "door/output/ansi_color.h"
#include "door/output/door_output.h"
#include "door/output/status_line.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/pc/screen.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"
#include "testing/scripted_session.h"

namespace {

using testing_support::AtIdle;
using testing_support::Caller;
using testing_support::CarrierOff;
using testing_support::ExtendedKey;
using testing_support::Keys;
using testing_support::RowTrimmed;
using testing_support::RunAsDoor;
using testing_support::SessionSent;
using testing_support::SessionStep;
using testing_support::StartSession;

constexpr std::uint8_t kF7 = 0x41;
constexpr std::uint8_t kF10 = 0x44;

const std::string kRequest = "\x1b[6n\b \b\b \b\b \b\b \b";

std::string Colour(int attr) {
  return AnsiColor(attr).str();
}
std::string Goto(int x, int y) {
  return "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}
// DoorWriteLn's line end with ANSI on, the colour attr being current.
std::string LineEnd(int attr) {
  return Colour(0x07) + "\r\n" + Colour(attr);
}
std::string Rubout(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\b \b";
  return s;
}
// The frame of split-screen chat, exactly as the caller gets it.
std::string FrameBytes() {
  return "\x1b[2J\x1b[H" + Goto(1, 11) + Colour(14) + std::string(80, '\xCD') + Goto(33, 11) + "[" +
         Colour(10) + " Chat Mode " + Colour(14) + "]" + Goto(1, 1) + Colour(15);
}

// ---- Looking at the screens while chat runs ---------------------------------------------------

struct Snapshot {
  std::uint8_t cells[pc::kScreenBytes];
  int x, y;
  std::uint8_t attr;
  std::uint8_t inChat;
  std::string sent;  // what the caller got since the last snapshot
};
std::vector<Snapshot> snaps;

void Snap() {
  Snapshot s;
  std::memcpy(s.cells, pc::DisplayMemory(), sizeof s.cells);
  s.x = crt::WhereX();
  s.y = crt::WhereY();
  s.attr = crt::TextAttr();
  s.inChat = door.inChat;
  s.sent = SessionSent();
  snaps.push_back(std::move(s));
}

std::uint8_t SnapChar(const Snapshot& s, int col, int row) {
  return s.cells[((row - 1) * 80 + (col - 1)) * 2];
}
std::uint8_t SnapAttr(const Snapshot& s, int col, int row) {
  return s.cells[((row - 1) * 80 + (col - 1)) * 2 + 1];
}
std::string SnapRow(const Snapshot& s, int row) {
  std::string t;
  for (int c = 1; c <= 80; ++c) t.push_back(static_cast<char>(SnapChar(s, c, row)));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

class ChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = {12, 0, 0};
    door.userName = "Jane Caller";
    door.doorName = "Quenlow v1.3";
    snaps.clear();
    // Busy polls move the manual clock on, so the ANSI answer wait of line chat ends.
    clockwork::SetAutoAdvanceNs(100000);
  }
  void TearDown() override {
    ComClose();
    testing_support::ResetAll();
  }
  void Connect(bool ansi, std::int32_t baud = 2400) { testing_support::CallerOnCom1(baud, ansi); }
  testing_support::DoorRun Chat(std::vector<SessionStep> steps) {
    StartSession(std::move(steps), door.baudRate != 0);
    auto run = RunAsDoor([] { ChatMode(); });
    return run;
  }
};

// ---- Split-screen chat -------------------------------------------------------------------------

TEST_F(ChatTest, SplitScreenFrameOnBothScreens) {
  Connect(true);
  auto run = Chat({AtIdle(Snap), Keys("\x1b")});
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 1u);
  const Snapshot& s = snaps[0];
  EXPECT_EQ(s.sent, FrameBytes());
  for (int col = 1; col <= 80; ++col) {
    SCOPED_TRACE(col);
    std::uint8_t ch = SnapChar(s, col, 11);
    std::uint8_t attr = SnapAttr(s, col, 11);
    if (col == 33) {
      EXPECT_EQ(ch, '[');
      EXPECT_EQ(attr, 14);
    } else if (col >= 34 && col <= 44) {
      EXPECT_EQ(ch, static_cast<std::uint8_t>(" Chat Mode "[col - 34]));
      EXPECT_EQ(attr, 10);
    } else if (col == 45) {
      EXPECT_EQ(ch, ']');
      EXPECT_EQ(attr, 14);
    } else {
      EXPECT_EQ(ch, 0xCD);
      EXPECT_EQ(attr, 14);
    }
  }
  for (int row : {1, 5, 10, 12, 21, 22, 23}) EXPECT_EQ(SnapRow(s, row), "") << row;
  EXPECT_EQ(s.x, 1);
  EXPECT_EQ(s.y, 1);
  EXPECT_EQ(s.attr, 15);
  EXPECT_EQ(s.inChat, 1);
  EXPECT_EQ(door.inChat, 0);
}

TEST_F(ChatTest, SidesSwitchColourAndCursorOnlyWhenTheOtherSideTypes) {
  Connect(true);
  auto run = Chat(
      {AtIdle(Snap), Keys("hi"), Caller("yo"), Caller("!"), Keys("a"), AtIdle(Snap), Keys("\x1b")});
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[1].sent, Colour(15) + Goto(1, 1) + "hi" + Colour(11) + Goto(1, 12) + "yo!" +
                               Colour(15) + Goto(3, 1) + "a");
  EXPECT_EQ(SnapRow(snaps[1], 1), "hia");
  EXPECT_EQ(SnapAttr(snaps[1], 1, 1), 15);
  EXPECT_EQ(SnapRow(snaps[1], 12), "yo!");
  EXPECT_EQ(SnapAttr(snaps[1], 1, 12), 11);
}

TEST_F(ChatTest, SeventyNineLettersThenOneMoreStartsTheNextRow) {
  Connect(true);
  std::vector<SessionStep> steps{AtIdle(Snap)};
  steps.push_back(Keys(std::string(79, 'a')));
  steps.push_back(AtIdle(Snap));
  steps.push_back(Keys("b"));
  steps.push_back(AtIdle(Snap));
  steps.push_back(Keys("c"));
  steps.push_back(AtIdle(Snap));
  steps.push_back(Keys("\x1b"));
  auto run = Chat(steps);
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 4u);
  EXPECT_EQ(snaps[1].x, 80);  // 79 letters fill the row; column 80 stays empty
  EXPECT_EQ(snaps[2].sent, LineEnd(15) + Goto(1, 2) + "b");
  EXPECT_EQ(SnapRow(snaps[2], 1), std::string(79, 'a'));
  EXPECT_EQ(SnapRow(snaps[2], 2), "b");
  EXPECT_EQ(snaps[2].x, 2);
  EXPECT_EQ(snaps[2].y, 2);
  EXPECT_EQ(snaps[3].sent, "c");  // the column is 2: typing goes straight on
  EXPECT_EQ(SnapRow(snaps[3], 2), "bc");
}

TEST_F(ChatTest, WordWrapMovesTheUnfinishedWord) {
  Connect(true);
  std::string row = std::string(70, 'x') + " abcdefgh";  // 79 characters, the blank in 71
  std::vector<SessionStep> steps{Keys(row), AtIdle(Snap), Keys("i"),   AtIdle(Snap),
                                 Keys("j"), AtIdle(Snap), Keys("\x1b")};
  auto run = Chat(steps);
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 3u);
  // The word and its blank erased (9 cells), then the word with the new letter on the next row.
  EXPECT_EQ(snaps[1].sent, Rubout(9) + Goto(1, 2) + "abcdefghi");
  EXPECT_EQ(SnapRow(snaps[1], 1), std::string(70, 'x'));
  EXPECT_EQ(SnapRow(snaps[1], 2), "abcdefghi");
  EXPECT_EQ(snaps[1].x, 10);
  EXPECT_EQ(snaps[2].sent, "j");
  EXPECT_EQ(SnapRow(snaps[2], 2), "abcdefghij");
}

TEST_F(ChatTest, BlankAtTheRowsEndOnlyStartsTheNextRow) {
  Connect(true);
  struct Case {
    const char* name;
    int letters;  // typed before the blank
  } cases[] = {{"blank at column 79", 78}, {"blank at column 80", 79}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TestLineTakeSent();
    snaps.clear();
    auto run = Chat({Keys(std::string(c.letters, 'w')), AtIdle(Snap), Keys(" "), AtIdle(Snap),
                     Keys("z"), AtIdle(Snap), Keys("\x1b")});
    ASSERT_TRUE(run.returned) << run.exitCode;
    ASSERT_EQ(snaps.size(), 3u);
    EXPECT_EQ(snaps[1].sent, Goto(1, 2));  // the blank itself is not written
    EXPECT_EQ(SnapRow(snaps[2], 1), std::string(c.letters, 'w'));
    EXPECT_EQ(SnapRow(snaps[2], 2), "z");
  }
}

TEST_F(ChatTest, EnterOnThePanesLastRowScrollsItsLastFourRowsToTheTop) {
  Connect(true);
  struct Case {
    const char* name;
    bool sysop;
    int top;
  } cases[] = {{"sysop pane", true, 1}, {"caller pane", false, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TestLineTakeSent();
    snaps.clear();
    std::vector<SessionStep> steps;
    for (int i = 1; i <= 9; ++i) {
      std::string text = "row" + std::to_string(i) + "\r";
      steps.push_back(c.sysop ? Keys(text) : Caller(text));
    }
    steps.push_back(c.sysop ? Keys("row10") : Caller("row10"));
    steps.push_back(AtIdle(Snap));
    steps.push_back(c.sysop ? Keys("\r") : Caller("\r"));
    steps.push_back(AtIdle(Snap));
    steps.push_back(c.sysop ? Keys("z") : Caller("z"));
    steps.push_back(AtIdle(Snap));
    steps.push_back(Keys("\x1b"));
    auto run = Chat(steps);
    ASSERT_TRUE(run.returned) << run.exitCode;
    ASSERT_EQ(snaps.size(), 3u);
    const Snapshot& s = snaps[1];
    const int colour = c.sysop ? 15 : 11;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(SnapRow(s, c.top + i), "row" + std::to_string(7 + i));
      EXPECT_EQ(SnapAttr(s, 1, c.top + i), colour);
    }
    for (int row = c.top + 4; row <= c.top + 9; ++row) EXPECT_EQ(SnapRow(s, row), "") << row;
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(s.y, c.top + 4);
    // The other pane and the frame are untouched.
    EXPECT_EQ(SnapChar(s, 1, 11), 0xCD);
    // The pane cleared line by line, then the four rows' characters, each row in its place.
    std::string rows;
    for (int i = 7; i <= 10; ++i) {
      if (i > 7) rows += Goto(1, c.top + i - 7);
      rows += "row" + std::to_string(i);
    }
    std::string clear;
    for (int i = 0; i < 10; ++i) clear += "\x1b[K" + LineEnd(colour);
    EXPECT_EQ(s.sent,
              Goto(1, c.top) + clear + Goto(1, c.top) + Colour(colour) + rows + Goto(1, c.top + 4));
    EXPECT_EQ(SnapRow(snaps[2], c.top + 4), "z");
  }
}

TEST_F(ChatTest, BackspaceStopsAtColumnOne) {
  Connect(true);
  auto run = Chat({Keys("\b"), AtIdle(Snap), Keys("ab"), Keys("\b"), Keys("\b"), Keys("\b"),
                   AtIdle(Snap), Keys("\rq"), Keys("\b"), Keys("\b"), AtIdle(Snap), Keys("\x1b")});
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(snaps[0].sent, FrameBytes() + Colour(15) + Goto(1, 1));  // nothing for the BS
  EXPECT_EQ(snaps[1].sent, "ab" + Rubout(2));
  EXPECT_EQ(SnapRow(snaps[1], 1), "");
  EXPECT_EQ(snaps[1].x, 1);
  // On row 2 too: it never moves into the row above.
  EXPECT_EQ(snaps[2].sent, Goto(1, 2) + "q" + Rubout(1));
  EXPECT_EQ(snaps[2].x, 1);
  EXPECT_EQ(snaps[2].y, 2);
}

// Most terminals send DEL for the Backspace key: it erases as BS does, on both screens and from
// either side, in both layouts; nothing of it is left as a character.
TEST_F(ChatTest, DelErasesAsBackspaceDoes) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "split screen" : "line chat");
    TearDown();
    SetUp();
    Connect(ansi);
    auto run = Chat({AtIdle(Snap, ansi ? "Chat Mode" : "entered"), Caller("abc"), Caller("\x7f"),
                     Keys("xy"), Keys("\x7f"), AtIdle(Snap), Keys("\x1b")});
    ASSERT_TRUE(run.returned) << run.exitCode;
    ASSERT_EQ(snaps.size(), 2u);
    const Snapshot& s = snaps[1];
    EXPECT_EQ(s.sent.find('\x7f'), std::string::npos) << "DEL echoed raw";
    std::string screen;
    for (int row = 1; row <= 23; ++row) screen += SnapRow(s, row) + "|";
    EXPECT_EQ(screen.find('\x7f'), std::string::npos) << screen;
    if (ansi) {
      EXPECT_EQ(s.sent, Colour(11) + Goto(1, 12) + "abc" + Rubout(1) + Colour(15) + Goto(1, 1) +
                            "xy" + Rubout(1));
      EXPECT_EQ(SnapRow(s, 12), "ab");
      EXPECT_EQ(SnapRow(s, 1), "x");
      EXPECT_EQ(s.x, 2);
    } else {
      EXPECT_EQ(s.sent, "abc" + Rubout(1) + "xy" + Rubout(1));
      EXPECT_EQ(SnapRow(s, s.y), "abx");
    }
  }
}

TEST_F(ChatTest, FormFeedIgnoredOnBothSidesNulFromTheCallerWritten) {
  Connect(true);
  auto run = Chat({AtIdle(Snap), Keys("\f"), Caller("\f"), AtIdle(Snap),
                   Caller(std::string(1, '\0')), Caller("x"), AtIdle(Snap), Keys("\x1b")});
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(snaps[1].sent, "");  // not even a change of side
  EXPECT_EQ(snaps[2].sent, Colour(11) + Goto(1, 12) + std::string(1, '\0') + "x");
  // The local emulator shows nothing for NUL, as a terminal does.
  EXPECT_EQ(SnapRow(snaps[2], 12), "x");
}

TEST_F(ChatTest, EscFromTheCallerIsACharacter) {
  Connect(true);
  auto run =
      Chat({Caller("\x1b"), Caller("z"), AtIdle(Snap), Keys("k"), AtIdle(Snap), Keys("\x1b")});
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[0].inChat, 1);
  EXPECT_EQ(SnapChar(snaps[0], 1, 12), 0x1B);  // the local emulator shows the lone ESC
  EXPECT_EQ(SnapChar(snaps[0], 2, 12), 'z');
  EXPECT_EQ(snaps[1].sent, Colour(15) + Goto(1, 1) + "k");
}

TEST_F(ChatTest, AfterAHotKeyTheNextKeyFromEitherSideIsTheSysops) {
  Connect(true);
  door.minutesLeft = 60;
  auto run = Chat({ExtendedKey(kF7), Caller("q"), AtIdle(Snap), ExtendedKey(kF10), Keys("r"),
                   AtIdle(Snap), ExtendedKey(kF7), Caller("\x1b")});
  // The caller's Esc, handed to the sysop's branch after a hot key, ends the chat.
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(SnapRow(snaps[0], 1), "q");
  EXPECT_EQ(SnapRow(snaps[0], 12), "");
  EXPECT_EQ(SnapRow(snaps[1], 1), "qr");  // F10 during chat does nothing
  EXPECT_EQ(door.minutesLeft, 70);
  EXPECT_EQ(door.inChat, 0);
}

TEST_F(ChatTest, LocalLogonUsesOnlyTheSysopPane) {
  door.baudRate = 0;
  door.ansiGraphics = 0;  // a local logon is always split-screen
  auto run = Chat({Keys("local"), AtIdle(Snap), Keys("\x1b")});
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(SnapRow(snaps[0], 1), "local");
  EXPECT_EQ(SnapChar(snaps[0], 34, 11), ' ');
  EXPECT_EQ(SnapChar(snaps[0], 35, 11), 'C');
  for (int row = 12; row <= 21; ++row) EXPECT_EQ(SnapRow(snaps[0], row), "");
  EXPECT_EQ(testing_support::TestLineTakeSent(), "");
}

TEST_F(ChatTest, EscPutsTheCallersScreenBack) {
  Connect(true);
  DoorColor(14, 0);
  DoorWrite("Hello");
  DoorColor(3, 1);
  DoorGotoXY(1, 3);
  DoorWrite("World");
  DoorGotoXY(6, 3);
  std::uint8_t before[pc::kScreenBytes];
  std::memcpy(before, pc::DisplayMemory(), sizeof before);
  testing_support::TestLineTakeSent();

  auto run = Chat({Keys("typed in chat"), Caller("and here"), AtIdle(Snap), Keys("\x1b")});
  ASSERT_TRUE(run.returned) << run.exitCode;
  std::string end = SessionSent();
  // Colour back, the screen cleared, repainted, and the cursor in its place.
  ASSERT_EQ(end.rfind(Colour(15) + Goto(14, 1) + Colour(0x13) + "\x1b[2J\x1b[H", 0), 0u);
  std::string tail = Colour(0x13) + " \b" + Goto(6, 3);
  ASSERT_GE(end.size(), tail.size());
  EXPECT_EQ(end.substr(end.size() - tail.size()), tail);
  EXPECT_NE(end.find("Hello"), std::string::npos);
  EXPECT_NE(end.find(Colour(0x0E)), std::string::npos);
  // Both screens show the picture of before F10 (the status rows aside).
  for (int row = 1; row <= 22; ++row) {
    for (int col = 1; col <= 80; ++col) {
      int at = ((row - 1) * 80 + (col - 1)) * 2;
      ASSERT_EQ(pc::DisplayMemory()[at], before[at]) << col << "," << row;
    }
  }
  EXPECT_EQ(RowTrimmed(1), "Hello");
  EXPECT_EQ(testing_support::AttrAt(1, 1), 0x0E);
  EXPECT_EQ(RowTrimmed(3), "World");
  EXPECT_EQ(testing_support::AttrAt(1, 3), 0x13);
  EXPECT_EQ(crt::WhereX(), 6);
  EXPECT_EQ(crt::WhereY(), 3);
  EXPECT_EQ(crt::TextAttr(), 0x13);
  EXPECT_EQ(door.inChat, 0);
}

TEST_F(ChatTest, CarrierLostEndsSplitScreenChatAtOnceWithTheCarrierMessage) {
  Connect(true);
  auto run = Chat({Keys("a"), CarrierOff(), AtIdle(Snap), Keys("b")});
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(snaps.empty());  // no idle wait after the hang-up
  std::string after = SessionSent();
  EXPECT_NE(after.find("Loss of Carrier Detected!  Returning to BBS!"), std::string::npos);
  EXPECT_EQ(after.find('b'), std::string::npos);
}

TEST_F(ChatTest, StartedByF10ThroughGetKey) {
  Connect(true);
  StartSession({ExtendedKey(kF10), AtIdle(Snap), Keys("x"), Keys("\x1b"), Keys("k")}, true);
  std::uint8_t key = 0;
  auto run = RunAsDoor([&] { key = GetKey(); });
  ASSERT_TRUE(run.returned) << run.exitCode;
  EXPECT_EQ(key, 'k');  // the wait goes on after chat and hands over the next key
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].inChat, 1);
  EXPECT_EQ(SnapChar(snaps[0], 1, 11), 0xCD);
}

// F10 during a timed DoorReadKey: chat runs inside the read, which then goes on.
TEST_F(ChatTest, StartedByF10DuringATimedDoorReadKey) {
  Connect(true);
  StartSession({ExtendedKey(kF10), AtIdle(Snap), Keys("x"), Keys("\x1b"), Keys("k")}, true);
  DoorKey key{DoorKeyKind::kNone, 0};
  auto run = RunAsDoor([&] {
    while (key.kind == DoorKeyKind::kNone) key = DoorReadKey(200);
  });
  ASSERT_TRUE(run.returned) << run.exitCode;
  EXPECT_EQ(key.kind, DoorKeyKind::kChar);
  EXPECT_EQ(key.ch, 'k');
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].inChat, 1);
  EXPECT_EQ(door.inChat, 0);
}

// A caller whose drop file said "no ANSI" but whose terminal answers the cursor position request
// gets the split screen with its positioning and colours, and afterwards the plain repaint.
TEST_F(ChatTest, AnsiAnswerWithoutAnsiGraphicsGetsThePositionedSplitScreen) {
  Connect(false);
  auto run = Chat({Caller("\x1b[24;80R", kRequest), AtIdle(Snap, FrameBytes()), Keys("hi"),
                   Caller("yo"), AtIdle(Snap), Keys("\x1b")});
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[0].sent, kRequest + FrameBytes());
  EXPECT_EQ(snaps[1].sent, Colour(15) + Goto(1, 1) + "hi" + Colour(11) + Goto(1, 12) + "yo");
  EXPECT_EQ(SnapRow(snaps[1], 1), "hi");
  EXPECT_EQ(SnapAttr(snaps[1], 1, 1), 15);
  EXPECT_EQ(SnapRow(snaps[1], 12), "yo");
  EXPECT_EQ(SnapAttr(snaps[1], 1, 12), 11);
  EXPECT_EQ(door.ansiGraphics, 0);
  std::string end = SessionSent();
  // The caller's colour and cursor go back with sequences, the picture with characters only,
  // after the clear that homes the cursor (a form feed is a line feed on VT-style terminals).
  const std::string head = Colour(15) + Goto(3, 1) + Colour(0x07) + "\x1b[2J\x1b[H";
  ASSERT_EQ(end.rfind(head, 0), 0u) << end.substr(0, 40);
  std::string tail = Colour(0x07) + " \b" + Goto(1, 1);
  ASSERT_GE(end.size(), head.size() + tail.size());
  EXPECT_EQ(end.substr(end.size() - tail.size()), tail);
  std::string repaint = end.substr(head.size(), end.size() - head.size() - tail.size());
  // The picture before chat was empty: its rows without their trailing blanks, one under the
  // other.
  std::string rows;
  for (int i = 0; i < 22; ++i) rows += "\r\n";
  EXPECT_EQ(repaint, rows);  // characters only
  EXPECT_EQ(crt::TextAttr(), 0x07);
}

// Alt+D during chat: the shell saves and repaints the chat screen itself, and chat goes on where
// it was, for a caller with ANSI graphics and for one who only answered the ANSI request.
TEST_F(ChatTest, DosShellDuringChatPutsTheChatScreenBack) {
  constexpr std::uint8_t kAltD = 0x20;
  setenv("COMSPEC", "/bin/true", 1);  // a Linux path maps through drive C
  struct Case {
    const char* name;
    bool ansi;
  } cases[] = {{"ANSI graphics", true}, {"ANSI answer only", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = {12, 0, 0};
    snaps.clear();
    clockwork::SetAutoAdvanceNs(100000);
    Connect(c.ansi);
    std::vector<SessionStep> steps;
    if (!c.ansi) steps.push_back(Caller("\x1b[1;1R", kRequest));
    steps.push_back(Keys("ab"));
    steps.push_back(Caller("yo"));
    steps.push_back(Keys("c"));
    steps.push_back(AtIdle(Snap));
    steps.push_back(ExtendedKey(kAltD));
    steps.push_back(AtIdle(Snap, " \b"));
    steps.push_back(Keys("d"));
    steps.push_back(AtIdle(Snap));
    steps.push_back(Keys("\x1b"));
    auto run = Chat(steps);
    ASSERT_TRUE(run.returned) << run.exitCode;
    ASSERT_EQ(snaps.size(), 3u);
    EXPECT_NE(snaps[1].sent.find("Your sysop has dropped to DOS....."), std::string::npos);
    EXPECT_EQ(SnapRow(snaps[2], 1), "abcd");
    EXPECT_EQ(SnapAttr(snaps[2], 4, 1), 15);
    EXPECT_EQ(SnapRow(snaps[2], 12), "yo");
    EXPECT_EQ(SnapChar(snaps[2], 1, 11), 0xCD);
    // With ANSI graphics the shell put colour and cursor back itself; otherwise chat does it.
    EXPECT_EQ(snaps[2].sent, c.ansi ? "d" : Colour(15) + Goto(4, 1) + "d");
  }
  unsetenv("COMSPEC");
}

// ---- WrapLastWord and ScrollChatPane on their own ------------------------------------------

TEST_F(ChatTest, WrapLastWordCases) {
  Connect(true);
  struct Case {
    const char* name;
    std::string line;
    char c;
    std::string lineAfter, carry, sent;
  } cases[] = {
      {"blank: just a new row", std::string(79, 'a'), ' ', std::string(79, 'a'), "", ""},
      {"one unbroken word", std::string(79, 'a'), 'b', std::string(79, 'a'), "b", LineEnd(7)},
      {"word after a blank", std::string(75, 'a') + " xyz", 'q', std::string(75, 'a'), "xyzq",
       Rubout(4)},
      {"blank last", std::string(78, 'a') + " ", 'q', std::string(78, 'a'), "q", Rubout(1)},
      {"blank first", " " + std::string(78, 'w'), 'q', "", std::string(78, 'w') + "q", Rubout(79)},
      {"last of several blanks", "ab cd ef", 'g', "ab cd", "efg", Rubout(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Str255 line(c.line);
    Str255 carry("stale");
    WrapLastWord(line, carry, c.c);
    EXPECT_EQ(line.str(), c.lineAfter);
    EXPECT_EQ(carry.str(), c.carry);
    EXPECT_EQ(testing_support::TestLineTakeSent(), c.sent);
  }
}

TEST_F(ChatTest, ScrollChatPaneIgnoresOtherColours) {
  Connect(true);
  DoorWrite("keep");
  testing_support::TestLineTakeSent();
  ScrollChatPane(14);
  EXPECT_EQ(testing_support::TestLineTakeSent(), "");
  EXPECT_EQ(RowTrimmed(1), "keep");
}

// ---- Line chat ---------------------------------------------------------------------------------

TEST_F(ChatTest, LineChatBannersAndEnterMakingAnEmptyLine) {
  Connect(false);
  auto run = Chat({AtIdle(Snap, "entered"), Keys("hi"), Keys("\r"), Caller("yo"), Caller("\r"),
                   Keys("a b\b"), Caller("\x1b"), AtIdle(Snap), Keys("\x1b")});
  ASSERT_TRUE(run.returned) << run.exitCode;
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[0].sent, kRequest + "\r\nChat mode entered..........\r\n\r\n");
  // CR is a line end twice; a blank goes out as it is, BS as BS, blank, BS (so the caller's
  // terminal erases too); Esc from the caller is text.
  EXPECT_EQ(snaps[1].sent, "hi\r\n\r\nyo\r\n\r\na b\b \b\x1b");
  const Snapshot& s = snaps[1];
  int row = s.y;
  EXPECT_EQ(SnapRow(s, row), "a");  // the local BS erased the b
  EXPECT_EQ(SnapRow(s, row - 1), "");
  EXPECT_EQ(SnapRow(s, row - 2), "yo");
  EXPECT_EQ(SnapRow(s, row - 3), "");
  EXPECT_EQ(SnapRow(s, row - 4), "hi");
  EXPECT_EQ(SnapRow(s, row - 5), "");
  EXPECT_EQ(SnapRow(s, row - 6), "Chat mode entered..........");
  EXPECT_EQ(s.inChat, 1);

  std::string end = SessionSent();
  const std::string ended = "\r\nChat mode ended..........\r\n\f";
  ASSERT_EQ(end.rfind(ended, 0), 0u);
  // The repaint sends characters only; the cursor stays after the last repainted cell.
  EXPECT_EQ(end.substr(end.size() - 2), " \b");
  EXPECT_EQ(end.find('\x1b'), std::string::npos);
  EXPECT_EQ(door.inChat, 0);
}

std::int64_t escAtNs = 0;
void NoteTimeBeforeEsc() {
  clockwork::SetAutoAdvanceNs(1000);  // fine steps from here on: the pause stands out
  escAtNs = clockwork::MonotonicNs();
}

TEST_F(ChatTest, LineChatShowsEndedForOneSecond) {
  Connect(false);
  auto run = Chat({AtIdle(NoteTimeBeforeEsc, "entered"), Keys("\x1b")});
  ASSERT_TRUE(run.returned);
  // From the Esc to the end of the repaint: the pause, and a little for the polls.
  std::int64_t took = clockwork::MonotonicNs() - escAtNs;
  EXPECT_GE(took, 1000000000);
  EXPECT_LT(took, 1100000000);
}

TEST_F(ChatTest, LineChatCarrierLossHaltsWithCodeZeroAndNoMessage) {
  Connect(false);
  auto run = Chat({AtIdle(Snap, "entered"), Keys("bye"), CarrierOff()});
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.exitHookRuns, 1);
  EXPECT_EQ(SessionSent(), "bye");
}

std::string timeLeftBefore, timeLeftAfter;
void ReadTimeLeft() {
  (timeLeftBefore.empty() ? timeLeftBefore : timeLeftAfter) = testing_support::RowText(25, 66, 79);
}
void SixtyOneSecondsLater() {
  clockwork::AdvanceSeconds(61);
}

TEST_F(ChatTest, LineChatRefreshesTheStatusBarAfterAMinute) {
  Connect(false);
  door.minutesLeft = 60;
  DrawStatusLine(true);
  timeLeftBefore.clear();
  timeLeftAfter.clear();
  auto run = Chat({AtIdle(ReadTimeLeft, "entered"), AtIdle(SixtyOneSecondsLater),
                   AtIdle(ReadTimeLeft), Keys("\x1b")});
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(timeLeftBefore, "Time Left : 60");
  EXPECT_EQ(timeLeftAfter, "Time Left : 59");
}

TEST_F(ChatTest, LineChatCharMovesTheUnfinishedWordAtColumn80) {
  Connect(false);
  struct Case {
    const char* name;
    std::string row;  // 79 characters already on the row
    std::string sent;
    std::string rowAfter, nextRow;
  } cases[] = {
      {"word after a blank", std::string(70, 'x') + " abcdefgh", Rubout(8) + " \r\nabcdefghi",
       std::string(70, 'x'), "abcdefghi"},
      {"unbroken word wraps as it is", std::string(79, 'x'), "i", std::string(79, 'x') + "i", ""},
      {"blank only in column 1", " " + std::string(78, 'x'), "i", " " + std::string(78, 'x') + "i",
       ""},
      // No word to move: a line end, and no empty row in between on either screen.
      {"blank in column 79", std::string(78, 'x') + " ", "\r\ni", std::string(78, 'x'), "i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    crt::ClrScr();
    crt::GotoXY(1, 5);
    DoorWrite(c.row);
    testing_support::TestLineTakeSent();
    ASSERT_EQ(crt::WhereX(), 80);
    LineChatChar('i');
    EXPECT_EQ(testing_support::TestLineTakeSent(), c.sent);
    EXPECT_EQ(RowTrimmed(5), c.rowAfter);
    EXPECT_EQ(RowTrimmed(6), c.nextRow);
    EXPECT_EQ(crt::WhereY(), 6);
  }
}

TEST_F(ChatTest, LineChatCharWritesAnywhereBeforeColumn80) {
  Connect(false);
  DoorWrite("ab");
  testing_support::TestLineTakeSent();
  LineChatChar('c');
  EXPECT_EQ(testing_support::TestLineTakeSent(), "c");
  EXPECT_EQ(RowTrimmed(1), "abc");
}

}  // namespace
