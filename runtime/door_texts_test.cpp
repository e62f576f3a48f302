// A door program's own texts reach the caller: DoorProgram::texts, set at the start of each run.
#include <gtest/gtest.h>
#include <quenlow/door.h>
#include <quenlow/testing.h>

namespace {

namespace qt = quenlow::testing;

void WaitForAKey() {
  GetKey();
}

class DoorTextsTest : public ::testing::Test {
 protected:
  void SetUp() override { qt::ResetDoor(); }
  void TearDown() override { qt::ResetDoor(); }
};

TEST_F(DoorTextsTest, TheDoorsTimeUpTextEndsTheCallAndTheNextRunHasTheKitsOwn) {
  const quenlow::DoorProgram translated{
      .name = "Warten", .version = "1.0", .body = WaitForAKey, .texts = {.timeUp = "Zeit um!"}};
  qt::StartCaller({.minutesLeft = 1});
  qt::SetAutoAdvanceNs(50'000'000);
  qt::ScriptedRun run = qt::RunScripted(translated, {});
  EXPECT_FALSE(run.returned);
  EXPECT_NE(run.sent.find("Zeit um!"), std::string::npos) << run.sent;
  EXPECT_EQ(run.sent.find("Sorry, your time has expired!"), std::string::npos);

  qt::ResetDoor();
  qt::StartCaller({.minutesLeft = 1});
  qt::SetAutoAdvanceNs(50'000'000);
  run = qt::RunScripted(quenlow::DoorProgram{"Wait", "1.0", WaitForAKey}, {});
  EXPECT_NE(run.sent.find("Sorry, your time has expired!"), std::string::npos) << run.sent;
}

}  // namespace
