#include <gtest/gtest.h>

#include <string>

#include "door/core/door_info.h"
#include "door/input/line_input.h"
#include "door/output/door_output.h"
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

class ChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { ResetAll(); }
  void Reset() {
    ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = TimeOn{12, 0, 0};
  }
  // A caller on COM1 whose terminal takes no ANSI: what the door sends is exactly the echo.
  void RemoteCaller() { CallerOnCom1(2400, false); }
};

struct ChoiceCase {
  const char* choices;
  char defaultChoice;
  std::string typed;
  char chosen;
};

const ChoiceCase kChoiceCases[] = {
    {"YN", 'N', "y", 'Y'},
    {"YN", 'N', "N", 'N'},
    {"YN", 'N', "\r", 'N'},
    {"YN", 'N', "\n", 'N'},
    {"YN", 'n', "\r", 'N'},           // the default as the choices write it
    {"YN", 'N', "x? \x01y", 'Y'},     // other keys are passed over
    {"AQ", 0, "\r\nq", 'Q'},          // Enter is no choice without a default
    {"AQ", 0, "\x1b[A\x1bOAa", 'A'},  // a cursor key is not the letter of its sequence
    {"aq", 0, "Q", 'q'},              // returned as written
    {"123", '2', "3", '3'},           // not only letters
    {"+-", 0, "=-", '-'},
};

TEST_F(ChoiceTest, TheKeysThatChoose) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(std::string(c.choices) + " typed " + c.typed);
    Reset();
    RemoteCaller();
    TestLineReceive(c.typed);
    EXPECT_EQ(DoorChoice(c.choices, c.defaultChoice), c.chosen);
    EXPECT_EQ(TestLineTakeSent(), std::string(1, c.chosen) + "\r\n");
  }
}

TEST_F(ChoiceTest, TheChoiceShowsOnTheSysopsScreen) {
  RemoteCaller();
  crt::GotoXY(1, 4);
  DoorWrite("Add a one-liner? [y/N] ");
  TestLineReceive("y");
  EXPECT_EQ(DoorChoice("YN", 'N'), 'Y');
  EXPECT_EQ(RowTrimmed(4), "Add a one-liner? [y/N] Y");
  EXPECT_EQ(crt::WhereY(), 5);
}

TEST_F(ChoiceTest, AnEnterOfCrLfEndsTheChoiceAndNotTheLineAfterIt) {
  RemoteCaller();
  TestLineReceive("\r\nmy line\r\n");
  EXPECT_EQ(DoorChoice("YN", 'Y'), 'Y');
  EXPECT_EQ(DoorReadLine(70), "my line");
}

TEST_F(ChoiceTest, NothingToChooseReturnsAtOnce) {
  RemoteCaller();
  EXPECT_EQ(DoorChoice("", 0), 0);
  EXPECT_EQ(DoorChoice(nullptr, 0), 0);
  EXPECT_EQ(TestLineTakeSent(), "");
}

TEST_F(ChoiceTest, TheSysopsKeysAndTheGuardsHold) {
  RemoteCaller();
  StartSession({Caller("x"), ExtendedKey(0x41), Caller("q")}, true);  // F7
  char chosen = 0;
  DoorRun run = RunAsDoor([&] { chosen = DoorChoice("AQ", 0); });
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(chosen, 'Q');
  EXPECT_EQ(door.minutesLeft, 65);

  Reset();
  RemoteCaller();
  StartSession({Caller("x"), CarrierOff()}, true);
  clockwork::SetAutoAdvanceNs(2000000);
  run = RunAsDoor([] { DoorChoice("AQ", 0); });
  EXPECT_FALSE(run.returned);
  EXPECT_NE(SessionSent().find("Loss of Carrier Detected!"), std::string::npos);
}

}  // namespace
