#include "door/input/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/core/door_info.h"
#include "door/output/ansi_color.h"
#include "door/output/door_output.h"
#include "door/output/kit_texts.h"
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

using testing_support::AttrAt;
using testing_support::Caller;
using testing_support::RowText;
using testing_support::RunAsDoor;
using testing_support::SessionSent;
using testing_support::StartSession;
using testing_support::TestLineTakeSent;

const DoorMenuItem kItems[] = {{"Alpha", 'A'}, {"Bravo", 'B'}, {"Charlie", 'C'},
                               {"Delta", 'D'}, {"Echo", 'E'},  {"Bongo", 'b'}};

DoorMenu Menu(std::int16_t rows = 0) {
  DoorMenu m;
  m.items = kItems;
  m.count = 6;
  m.x = 10;
  m.y = 5;
  m.rows = rows;
  m.leaveKey = 'q';
  return m;
}

DoorKey Key(DoorKeyKind kind) {
  return DoorKey{kind, static_cast<std::uint8_t>(kind == DoorKeyKind::kEscape ? 27 : 0)};
}
DoorKey Char(char c) {
  return DoorKey{DoorKeyKind::kChar, static_cast<std::uint8_t>(c)};
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = {12, 0, 0};
    testing_support::CallerOnCom1();
    clockwork::SetAutoAdvanceNs(100000);
  }
  void TearDown() override {
    SetKitTexts(quenlow::DoorTexts{});
    ComClose();
    testing_support::ResetAll();
  }
};

TEST_F(MenuTest, LayoutIsCutToTheWindow) {
  struct Case {
    const char* name;
    std::int16_t x, y, width, rows;
    MenuLayout want;
  } cases[] = {
      {"as asked", 10, 5, 12, 3, {10, 5, 12, 3}},
      {"width of the longest, all rows", 10, 5, 0, 0, {10, 5, 7, 6}},
      {"never column 80", 75, 5, 20, 0, {75, 5, 5, 6}},
      {"rows to row 23", 1, 20, 5, 0, {1, 20, 5, 4}},
      {"no more rows than items", 1, 1, 5, 12, {1, 1, 5, 6}},
      {"a place outside is brought in", 0, 30, 5, 0, {1, 23, 5, 1}},
  };
  for (const Case& c : cases) {
    DoorMenu m = Menu();
    m.x = c.x;
    m.y = c.y;
    m.width = c.width;
    m.rows = c.rows;
    MenuLayout got = LayOutMenu(m);
    EXPECT_EQ(got.x, c.want.x) << c.name;
    EXPECT_EQ(got.y, c.want.y) << c.name;
    EXPECT_EQ(got.width, c.want.width) << c.name;
    EXPECT_EQ(got.rows, c.want.rows) << c.name;
  }
}

TEST_F(MenuTest, KeysMoveTheBarAndKeepItInView) {
  struct Case {
    const char* name;
    int current, top;
    DoorKey key;
    MenuOutcome outcome;
    int wantCurrent, wantTop;
  } cases[] = {
      {"down", 0, 0, Key(DoorKeyKind::kDown), MenuOutcome::kGoOn, 1, 0},
      {"down scrolls", 2, 0, Key(DoorKeyKind::kDown), MenuOutcome::kGoOn, 3, 1},
      {"down from the last goes round", 5, 3, Key(DoorKeyKind::kDown), MenuOutcome::kGoOn, 0, 0},
      {"up from the first goes round", 0, 0, Key(DoorKeyKind::kUp), MenuOutcome::kGoOn, 5, 3},
      {"up scrolls", 3, 3, Key(DoorKeyKind::kUp), MenuOutcome::kGoOn, 2, 2},
      {"home", 4, 2, Key(DoorKeyKind::kHome), MenuOutcome::kGoOn, 0, 0},
      {"end", 1, 0, Key(DoorKeyKind::kEnd), MenuOutcome::kGoOn, 5, 3},
      {"page down", 0, 0, Key(DoorKeyKind::kPageDown), MenuOutcome::kGoOn, 3, 1},
      {"page down stops at the last", 4, 2, Key(DoorKeyKind::kPageDown), MenuOutcome::kGoOn, 5, 3},
      {"page up", 5, 3, Key(DoorKeyKind::kPageUp), MenuOutcome::kGoOn, 2, 2},
      {"page up stops at the first", 1, 0, Key(DoorKeyKind::kPageUp), MenuOutcome::kGoOn, 0, 0},
      {"hot key", 0, 0, Char('d'), MenuOutcome::kGoOn, 3, 1},
      {"hot key again: the next with it", 1, 0, Char('B'), MenuOutcome::kGoOn, 5, 3},
      {"hot key round the end", 5, 3, Char('b'), MenuOutcome::kGoOn, 1, 1},
      {"unknown key", 2, 0, Char('z'), MenuOutcome::kGoOn, 2, 0},
      {"left and right do nothing", 2, 0, Key(DoorKeyKind::kRight), MenuOutcome::kGoOn, 2, 0},
      {"time ran out", 2, 0, Key(DoorKeyKind::kNone), MenuOutcome::kGoOn, 2, 0},
      {"enter picks", 4, 2, Char('\r'), MenuOutcome::kPicked, 4, 2},
      {"esc leaves", 4, 2, Key(DoorKeyKind::kEscape), MenuOutcome::kLeft, 4, 2},
      {"the leave key leaves", 4, 2, Char('Q'), MenuOutcome::kLeft, 4, 2},
  };
  DoorMenu m = Menu(3);
  MenuLayout layout = LayOutMenu(m);
  for (const Case& c : cases) {
    MenuState state{c.current, c.top};
    EXPECT_EQ(MenuKey(m, layout, state, c.key), c.outcome) << c.name;
    EXPECT_EQ(state.current, c.wantCurrent) << c.name;
    EXPECT_EQ(state.top, c.wantTop) << c.name;
  }
}

TEST_F(MenuTest, StartIsCutToTheItemsAndShown) {
  DoorMenu m = Menu(3);
  MenuLayout layout = LayOutMenu(m);
  MenuState s = StartMenu(m, layout, 4);
  EXPECT_EQ(s.current, 4);
  EXPECT_EQ(s.top, 2);
  s = StartMenu(m, layout, 99);
  EXPECT_EQ(s.current, 5);
  s = StartMenu(m, layout, -3);
  EXPECT_EQ(s.current, 0);
  EXPECT_EQ(s.top, 0);
}

TEST_F(MenuTest, DrawingShowsTheRowsAndTheBarAndPutsTheColourBack) {
  DoorColor(14, 0);
  DoorMenu m = Menu(3);
  MenuLayout layout = LayOutMenu(m);
  MenuState s = StartMenu(m, layout, 1);
  DrawMenu(m, layout, s);
  EXPECT_EQ(RowText(5, 10, 16), "Alpha  ");
  EXPECT_EQ(RowText(6, 10, 16), "Bravo  ");
  EXPECT_EQ(RowText(7, 10, 16), "Charlie");
  EXPECT_EQ(RowText(8, 10, 16), "       ");
  EXPECT_EQ(AttrAt(10, 5), 0x07);
  EXPECT_EQ(AttrAt(16, 6), 0x1F);  // the bar, its blanks too
  EXPECT_EQ(crt::TextAttr(), 0x0E);
  EXPECT_EQ(crt::WhereX(), 10);
  EXPECT_EQ(crt::WhereY(), 6);

  // A move within the view draws the two rows only.
  TestLineTakeSent();
  MenuState after = s;
  MenuKey(m, layout, after, Key(DoorKeyKind::kDown));
  RedrawMenu(m, layout, s, after);
  std::string sent = TestLineTakeSent();
  EXPECT_NE(sent.find("Bravo"), std::string::npos);
  EXPECT_NE(sent.find("Charlie"), std::string::npos);
  EXPECT_EQ(sent.find("Alpha"), std::string::npos);
  EXPECT_EQ(AttrAt(10, 6), 0x07);
  EXPECT_EQ(AttrAt(10, 7), 0x1F);

  // A scroll draws every row.
  s = after;
  MenuKey(m, layout, after, Key(DoorKeyKind::kDown));
  RedrawMenu(m, layout, s, after);
  EXPECT_EQ(RowText(5, 10, 16), "Bravo  ");
  EXPECT_EQ(RowText(7, 10, 16), "Delta  ");
  EXPECT_EQ(AttrAt(10, 7), 0x1F);
  EXPECT_EQ(crt::TextAttr(), 0x0E);
}

TEST_F(MenuTest, TheCallerMovesAndPicksWithTheTerminalsKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // each sent once the door waits again
    int picked;
  } cases[] = {
      {"down down enter", {"\x1b[B", "\x1b[B", "\r"}, 2},
      {"end up enter", {"\x1b[F", "\x1b[A", "\r"}, 4},
      {"hot key enter", {"e", "\r"}, 4},
      {"esc leaves", {"\x1b"}, kDoorMenuLeft},
      {"the leave key", {"q"}, kDoorMenuLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<testing_support::SessionStep> steps;
    for (const std::string& k : c.keys) steps.push_back(Caller(k));
    StartSession(std::move(steps), true);
    static int picked;
    picked = -2;
    auto run = RunAsDoor([] { picked = DoorMenuChoose(Menu(3)); });
    EXPECT_TRUE(run.returned) << "exit " << run.exitCode;
    EXPECT_EQ(picked, c.picked);
  }
}

TEST_F(MenuTest, APlainCallerTypesTheNumber) {
  door.ansiGraphics = 0;
  const std::string list =
      "1. Alpha\r\n2. Bravo\r\n3. Charlie\r\n4. Delta\r\n5. Echo\r\n6. Bongo\r\n";
  const std::string prompt = "Your choice (Enter to leave): ";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int picked;
  } cases[] = {
      {"a number", {"3\r"}, 2},
      {"out of range, then right", {"9\r", "6\r"}, 5},
      {"not a number, then right", {"x\r", "1\r"}, 0},
      {"an empty line leaves", {"\r"}, kDoorMenuLeft},
      {"the leave key leaves", {"Q\r"}, kDoorMenuLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<testing_support::SessionStep> steps;
    for (const std::string& k : c.lines) steps.push_back(Caller(k));
    StartSession(std::move(steps), true);
    static int picked;
    picked = -2;
    auto run = RunAsDoor([] { picked = DoorMenuChoose(Menu()); });
    EXPECT_TRUE(run.returned) << "exit " << run.exitCode;
    EXPECT_EQ(picked, c.picked);
    std::string sent = SessionSent();
    EXPECT_EQ(sent.substr(0, list.size() + prompt.size()), list + prompt);
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  }
  // Each answer echoed and ended once, the prompt again after a wrong one.
  StartSession({Caller("9\r"), Caller("2\r")}, true);
  auto run = RunAsDoor([] { DoorMenuChoose(Menu()); });
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(SessionSent(), list + prompt + "9\r\n" + prompt + "2\r\n");
}

TEST_F(MenuTest, AMenuWithoutItemsIsLeftAtOnce) {
  DoorMenu m;
  EXPECT_EQ(DoorMenuChoose(m), kDoorMenuLeft);
  EXPECT_EQ(TestLineTakeSent(), "");
}

}  // namespace
