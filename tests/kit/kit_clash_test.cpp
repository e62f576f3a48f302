// A door author's tests on the test kit, in a program whose own functions carry the names of
// the kit's internals (own_names.h, and the test support's testing_support::ResetAll): the
// door still starts from the drop file and talks to the scripted caller, and each name keeps
// meaning the program's own.
#include <gtest/gtest.h>
#include <quenlow/door.h>
#include <quenlow/testing.h>

#include "own_names.h"

namespace testing_support {
int ResetAll() {
  return 8;
}
}  // namespace testing_support

namespace {

namespace qt = quenlow::testing;

void Greet() {
  DoorWriteLn("Hello, " + door.userName + "!");
  DoorWriteLn(OwnNamesAnswer() ? "Own names: the door's own." : "Own names: the kit's!");
  DoorWrite("Press any key: ");
  GetKey();
}

TEST(KitClashTest, TheDoorStartsFromTheDropFileBesideTheProgramsOwnNames) {
  qt::ResetDoor();
  qt::StartCaller({.name = "Ann Lee", .rate = 19200});
  qt::ScriptedRun run = qt::RunScripted(Greet, {qt::CallerSends("k", "Press any key: ")});
  EXPECT_EQ(run.exitCode, 0) << run.console;
  EXPECT_TRUE(run.returned);
  EXPECT_NE(run.sent.find("Hello, Ann Lee!"), std::string::npos) << run.sent;
  EXPECT_NE(run.sent.find("Own names: the door's own."), std::string::npos) << run.sent;
  EXPECT_EQ(door.baudRate, 19200);
  EXPECT_EQ(testing_support::ResetAll(), 8);
  qt::ResetDoor();
}

}  // namespace
