// A door author's tests of a tiny door, written with the door kit's headers alone: the scripted
// caller, the sysop's keys, the sysop's screen and a watchdog on the manual clock.
#include <gtest/gtest.h>
#include <quenlow/door.h>
#include <quenlow/log.h>
#include <quenlow/testing.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace qt = quenlow::testing;

// The door: asks for a key and shows it.
void AskAKey() {
  DoorClearScreen();
  DoorColor(14, 0);
  DoorWrite("Press a key: ");
  Str255 shown = "You pressed ";
  shown.push_back(static_cast<char>(GetKey()));
  DoorColor(7, 0);
  DoorWriteLn(shown);
}

const quenlow::DoorProgram kDoor{"Asker", "1.0", AskAKey};

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { qt::ResetDoor(); }
  void TearDown() override { qt::ResetDoor(); }
};

// The sysop's status bar, as it stood while the door waited for the key (the door's exit
// clears it).
std::string statusBar;
void LookAtTheStatusBar() {
  statusBar = qt::ScreenRow(24);
}

TEST_F(KitTest, TheCallersKeyIsShownOnBothScreens) {
  qt::StartCaller({.name = "Ann Lee", .rate = 38400, .ansi = true});
  qt::ScriptedRun run = qt::RunScripted(
      kDoor, {qt::AtIdle(LookAtTheStatusBar, "Press a key: "), qt::CallerSends("k")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_NE(run.sent.find("Press a key: "), std::string::npos) << run.sent;
  EXPECT_NE(run.sent.find("You pressed k"), std::string::npos) << run.sent;
  EXPECT_EQ(qt::ScreenRow(1), "Press a key: You pressed k");
  EXPECT_EQ(qt::AttrAt(1, 1), 14);  // yellow on black
  EXPECT_EQ(qt::CharAt(26, 1), 'k');
  EXPECT_EQ(qt::AttrAt(26, 1), 7);  // light grey
  // The status bar named the caller and the door.
  EXPECT_NE(statusBar.find("Ann Lee"), std::string::npos) << statusBar;
  EXPECT_NE(statusBar.find("Asker"), std::string::npos) << statusBar;
  EXPECT_EQ(door.userName, "Ann Lee");
  EXPECT_EQ(door.baudRate, 38400);
}

TEST_F(KitTest, ThePlainCallerGetsNoColourAndTheSysopsKeyWins) {
  qt::StartCaller(2400, false);
  qt::ScriptedRun run = qt::RunScripted(kDoor, {qt::KeysAfter("s", "Press a key: ")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.sent.find('\x1b'), std::string::npos) << run.sent;  // no ANSI at all
  EXPECT_NE(run.sent.find("You pressed s"), std::string::npos) << run.sent;
}

TEST_F(KitTest, ALocalCallSendsNothing) {
  qt::StartCaller({.rate = 0});
  qt::ScriptedRun run = qt::RunScripted(AskAKey, {qt::Keys("l")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.sent, "");
  EXPECT_EQ(qt::ScreenRow(1), "Press a key: You pressed l");
}

TEST_F(KitTest, TheSysopsF9EndsTheDoor) {
  qt::StartCaller();
  qt::ScriptedRun run = qt::RunScripted(kDoor, {qt::ExtendedKey(0x43)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.sent.find("You pressed"), std::string::npos) << run.sent;
}

TEST_F(KitTest, LostCarrierEndsTheDoor) {
  qt::StartCaller();
  qt::ScriptedRun run = qt::RunScripted(kDoor, {qt::CarrierOff()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(qt::ScreenRow(22), "Loss of Carrier Detected!  Returning to BBS!");
}

// Three minutes without a key end the call; on the manual clock the wait takes no real time.
TEST_F(KitTest, TheInactivityWatchdogEndsTheCallAfterThreeMinutes) {
  qt::StartCaller();
  qt::SetAutoAdvanceNs(50'000'000);  // every clock read moves time on by 50 ms
  qt::ScriptedRun run = qt::RunScripted(kDoor, {});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_NE(run.sent.find("Keyboard input time has expired!"), std::string::npos) << run.sent;
  EXPECT_GE(qt::ClockSeconds(), 180.0);
  EXPECT_LT(qt::ClockSeconds(), 190.0);
}

// The clock set moving from inside the door's wait, fine steps: the watchdog, not the stuck
// door's count of idle waits, ends the call.
TEST_F(KitTest, TheInactivityWatchdogEndsTheCallWhenTheClockIsSetMovingInsideTheWait) {
  qt::StartCaller();
  qt::ScriptedRun run = qt::RunScripted(
      kDoor, {qt::AtIdle([] { qt::SetAutoAdvanceNs(1'000'000); }, "Press a key: ")});
  qt::SetAutoAdvanceNs(0);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.sent.find("Keyboard input time has expired!"), std::string::npos) << run.sent;
  EXPECT_GE(qt::ClockSeconds(), 180.0);
}

TEST_F(KitTest, TheTimeLimitEndsTheCall) {
  qt::StartCaller({.minutesLeft = 2});
  qt::SetAutoAdvanceNs(50'000'000);
  qt::ScriptedRun run = qt::RunScripted(kDoor, {});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.sent.find("Sorry, your time has expired!"), std::string::npos) << run.sent;
  EXPECT_GE(qt::ClockSeconds(), 120.0);
}

TEST_F(KitTest, AStuckDoorEndsWithTheStuckCode) {
  qt::StartCaller();
  qt::ScriptedRun run = qt::RunScripted(kDoor, {});  // nobody types, the clock stands still
  EXPECT_EQ(run.exitCode, qt::kStuckExit);
}

// A step waiting for a text the door never sends: the run ends as stuck, and says at which
// step, of which kind, waiting for what.
TEST_F(KitTest, AStepWaitingForATextNeverSentEndsTheRunNamingIt) {
  qt::StartCaller();
  qt::ScriptedRun run = qt::RunScripted(kDoor, {qt::AtIdle(LookAtTheStatusBar, "Press a key: "),
                                                qt::CallerSends("k", "Never\r\nsent")});
  EXPECT_EQ(run.exitCode, qt::kStuckExit);
  EXPECT_FALSE(run.returned);
  EXPECT_NE(run.failure.find("step 1 (CallerSends)"), std::string::npos) << run.failure;
  EXPECT_NE(run.failure.find("\"Never\\r\\nsent\""), std::string::npos) << run.failure;
  EXPECT_NE(run.failure.find("Press a key: "), std::string::npos) << "what the door last sent";
}

// The same for the local keys, and for a door that never takes what was fed before.
TEST_F(KitTest, AStuckScriptNamesItsStepWhateverItsKind) {
  qt::StartCaller();
  qt::ScriptedRun run = qt::RunScripted(kDoor, {qt::KeysAfter("x", "Nothing like this")});
  EXPECT_EQ(run.exitCode, qt::kStuckExit);
  EXPECT_NE(run.failure.find("step 0 (Keys) waits for \"Nothing like this\""), std::string::npos)
      << run.failure;
  qt::ResetDoor();
  qt::StartCaller();
  run = qt::RunScripted(kDoor, {qt::CallerSends("k"), qt::AtIdle(LookAtTheStatusBar, "Gone")});
  EXPECT_EQ(run.exitCode, 0) << run.failure;
  EXPECT_EQ(run.failure, "");
}

// A door that waits for the caller for ever, with no watchdog of its own.
void WaitsForEver() {
  DoorWrite("Say something: ");
  for (;;) WaitRemoteChar(10);
}

// On a clock that moves by itself the same step ends the run once a day of the clock's time has
// gone by without it.
TEST_F(KitTest, OnAMovingClockAStepNeverFedEndsTheRunAfterADay) {
  qt::StartCaller();
  qt::SetAutoAdvanceNs(1'000'000'000);  // a second at every read of the clock
  qt::ScriptedRun run = qt::RunScripted(WaitsForEver, {qt::CallerSends("hi", "Never sent")});
  EXPECT_EQ(run.exitCode, qt::kStuckExit);
  EXPECT_NE(run.failure.find("step 0 (CallerSends) waits for \"Never sent\""), std::string::npos)
      << run.failure;
  EXPECT_GE(qt::ClockSeconds(), 24.0 * 3600);
}

TEST_F(KitTest, AnAtIdleStepWithoutAFunctionIsRefused) {
  qt::StartCaller();
  qt::ScriptedRun run = qt::RunScripted(kDoor, {qt::CallerSends("k"), qt::AtIdle(nullptr)});
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.sent, "") << "the door did not run";
  EXPECT_NE(run.failure.find("step 1 (AtIdle) has no callback"), std::string::npos) << run.failure;
}

void LogsALine() {
  DoorLog("the caller read the news");
}

// The run's call-log lines, the door layer's and the door's own, whatever DOOR_LOG the test
// program has: its file is never written.
TEST_F(KitTest, TheRunsCallLogIsKeptAndTheSysopsLogIsNotWritten) {
  const char* tmp = std::getenv("TMPDIR");
  std::string sysopsLog = std::string(tmp && *tmp ? tmp : "/tmp") + "/kit-test-sysop-" +
                          std::to_string(getpid()) + ".log";
  unlink(sysopsLog.c_str());
  setenv("DOOR_LOG", sysopsLog.c_str(), 1);
  qt::StartCaller({.name = "Ann Lee"});
  qt::ScriptedRun run = qt::RunScripted(quenlow::DoorProgram{"news", "1.0", LogsALine}, {});
  EXPECT_EQ(run.exitCode, 0) << run.failure;
  ASSERT_EQ(run.log.size(), 3u) << ::testing::PrintToString(run.log);
  EXPECT_NE(run.log[0].find("start: "), std::string::npos) << run.log[0];
  EXPECT_NE(run.log[0].find("\"Ann Lee\""), std::string::npos) << run.log[0];
  EXPECT_NE(run.log[1].find("door: the caller read the news"), std::string::npos) << run.log[1];
  EXPECT_NE(run.log[2].find("end: normal end"), std::string::npos) << run.log[2];
  EXPECT_NE(access(sysopsLog.c_str(), F_OK), 0) << "the sysop's log was written";
  EXPECT_STREQ(std::getenv("DOOR_LOG"), sysopsLog.c_str()) << "DOOR_LOG is the test's again";
  unsetenv("DOOR_LOG");
  unlink(sysopsLog.c_str());

  // The next run's log holds its own lines only.
  qt::ResetDoor();
  qt::StartCaller();
  run = qt::RunScripted(kDoor, {qt::CallerSends("k")});
  ASSERT_EQ(run.log.size(), 2u) << ::testing::PrintToString(run.log);
  EXPECT_NE(run.log[1].find("end: normal end"), std::string::npos) << run.log[1];
}

TEST_F(KitTest, WithoutACallerTheStartUpFails) {
  qt::ScriptedRun run = qt::RunScripted(kDoor, {});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_NE(run.console.find("ERROR: Unable to open file"), std::string::npos) << run.console;
}

TEST_F(KitTest, TheVersionIsTheHeadersVersion) {
  EXPECT_STREQ(quenlow::Version(), QUENLOW_VERSION_STRING);
}

}  // namespace

// A door of two nodes: it lists the nodes, greets every other one and echoes the first line
// that comes back, then says who is still there.
void Greeter() {
  DoorUseNodeMessages(std::getenv("KIT_TEST_NODES"));
  DoorNode nodes[kDoorMaxListedNodes];
  int n = DoorListNodes(nodes, kDoorMaxListedNodes);
  for (int i = 0; i < n; ++i) DoorWriteLn(Str255("Online: ") + nodes[i].name);
  DoorSendNodeMessage(0, "hello");
  while (DoorReadKey(-1).kind != DoorKeyKind::kMessage) {
  }
  DoorNodeMessage m;
  while (DoorTakeNodeMessage(m)) DoorWriteLn(DoorFormat("From %d: ", m.fromNode) + m.text);
  GetKey();
  DoorWriteLn(DoorFormat("Nodes now: %d", DoorListNodes(nodes, kDoorMaxListedNodes)));
}

std::vector<std::string> greeted;

TEST_F(KitTest, ATestNodeIsListedSentToAndSendsAsAnotherNodeOfTheDoor) {
  char folder[] = "/tmp/kit-test-nodes-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string nodes = std::string(folder) + "/nodes";
  setenv("KIT_TEST_NODES", nodes.c_str(), 1);
  ASSERT_TRUE(qt::StartTestNode(nodes.c_str(), 7, "Bob Rival"));
  qt::StartCaller({.name = "Ann Lee", .node = 3});
  greeted.clear();
  qt::ScriptedRun run =
      qt::RunScripted({"Greeter", "1.0", Greeter},
                      {qt::AtIdle(
                           [] {
                             greeted = qt::TestNodeReceived();
                             EXPECT_TRUE(qt::TestNodeSends(3, "hi \x1b[2J there"));
                           },
                           "Online: Bob Rival"),
                       qt::AtIdle([] { qt::StopTestNode(); }, "From 7: "), qt::CallerSends(" ")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_LT(run.sent.find("Online: Ann Lee"), run.sent.find("Online: Bob Rival"));
  EXPECT_EQ(greeted, std::vector<std::string>{"hello"});
  EXPECT_NE(run.sent.find("From 7: hi \\x1B[2J there"), std::string::npos) << run.sent;
  EXPECT_NE(run.sent.find("Nodes now: 1"), std::string::npos) << run.sent;  // the door alone
  EXPECT_FALSE(qt::TestNodeSends(3, "after"));                              // stopped
  unsetenv("KIT_TEST_NODES");
  std::filesystem::remove_all(folder);
}
