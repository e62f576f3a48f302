// A door author's tests of a tiny door, written with the door kit's headers alone: the scripted
// caller, the sysop's keys, the sysop's screen and a watchdog on the manual clock.
#include <gtest/gtest.h>
#include <quenlow/door.h>
#include <quenlow/testing.h>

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

TEST_F(KitTest, AStepWaitingForATextNeverSentEndsWithTheStuckCode) {
  qt::StartCaller();
  qt::ScriptedRun run = qt::RunScripted(kDoor, {qt::CallerSends("x", "never sent")});
  EXPECT_EQ(run.exitCode, qt::kStuckExit);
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
