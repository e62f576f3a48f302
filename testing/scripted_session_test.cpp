// The scripted session's own guards: a door left waiting while the next step cannot be fed, or
// after the script ran out, ends as stuck with the step named; a step without its function is
// refused instead of called.
#include "testing/scripted_session.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/door_info.h"
#include "door/input/get_key.h"
#include "door/output/door_output.h"
#include "platform/console.h"
#include "platform/testing/door_run.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

using namespace testing_support;

// The door: asks for a key and waits for it (no watchdog on the standing clock).
void AskAKey() {
  DoorWrite("Your choice: ");
  GetKey();
}

class ScriptedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = TimeOn{12, 0, 0};  // the caller entered now, with an hour left
    door.minutesLeft = 60;
    CallerOnCom1(2400, false);
  }
  void TearDown() override { ResetAll(); }

  DoorRun Run(std::vector<Step> steps) {
    StartSession(std::move(steps), true);
    return RunAsDoor([] { AskAKey(); });
  }
};

struct StuckCase {
  const char* what;
  std::vector<Step> steps;
  const char* failure;  // what SessionFailure() holds
};

TEST_F(ScriptedSessionTest, AStuckDoorEndsWithItsStepNamed) {
  const std::vector<StuckCase> cases = {
      {"a text never sent",
       {Caller("y", "Never sent")},
       "scripted session stuck: step 0 (CallerSends) waits for \"Never sent\", which the door has "
       "not sent; the door last sent \"Your choice: \""},
      {"a later step, a local key",
       {AtIdle([] {}, "choice"), KeysAfter("y", "\r\nnope")},
       "scripted session stuck: step 1 (Keys) waits for \"\\r\\nnope\", which the door has not "
       "sent; the door last sent \"Your choice: \""},
      {"after the last step",
       {},
       "scripted session stuck: the door still waits after the script's last step (0 steps, all "
       "fed); the door last sent \"Your choice: \""},
  };
  for (const StuckCase& c : cases) {
    SetUp();
    DoorRun run = Run(c.steps);
    EXPECT_EQ(run.exitCode, kSessionStuckExit) << c.what;
    EXPECT_FALSE(run.returned) << c.what;
    EXPECT_EQ(SessionFailure(), c.failure) << c.what;
  }
}

TEST_F(ScriptedSessionTest, AScriptThatRunsThroughIsNoFailure) {
  DoorRun run = Run({Caller("y", "Your choice: ")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(SessionFailure(), "");
}

TEST_F(ScriptedSessionTest, AnAtIdleStepWithoutAFunctionEndsTheRunInsteadOfCallingIt) {
  std::vector<Step> steps = {AtIdle([] {}), AtIdle(nullptr)};
  EXPECT_EQ(ScriptFault(steps), "step 1 (AtIdle) has no callback");
  EXPECT_EQ(ScriptFault({Keys("a"), AtIdle([] {})}), "");
  DoorRun run = Run(steps);
  EXPECT_EQ(run.exitCode, kSessionStuckExit);
  EXPECT_EQ(SessionFailure(), "scripted session refused: step 1 (AtIdle) has no callback");
}

}  // namespace
