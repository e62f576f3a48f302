#include "door/input/get_key.h"

#include <gtest/gtest.h>

#include "door/core/door_info.h"
#include "door/multitask/multitask.h"
#include "door/serial/com.h"
#include "platform/call_log.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

using namespace testing_support;

const std::string kYellow = "\x1b[0;1;33;40m";
const std::string kGrey = "\x1b[0;37;40m";

double SecondsOnClock() {
  return static_cast<double>(clockwork::MonotonicNs()) / 1e9;
}

class GetKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = TimeOn{12, 0, 0};  // the caller entered now
  }
  void TearDown() override { ResetAll(); }

  void RemoteCaller(std::int32_t rate = 2400) { CallerOnCom1(rate); }
  // Busy polls move the manual clock on, so a wait for minutes ends in microseconds.
  void TimePasses() { clockwork::SetAutoAdvanceNs(2000000); }

  // The bytes EndCall sends with ANSI on.
  static std::string EndCallBytes(const std::string& message) {
    return "\x1b[23;1H" + kYellow + kGrey + "\r\n" + kYellow + message + kGrey + "\r\n" + kYellow;
  }
};

TEST_F(GetKeyTest, TheLocalKeyboardWinsOverAReceivedByte) {
  RemoteCaller();
  TestLineReceive("r");
  crt::PushKey('l');
  EXPECT_EQ(GetKey(), 'l');
  EXPECT_EQ(GetKey(), 'r');
}

TEST_F(GetKeyTest, CallerBytesComeAsReceivedNulIncluded) {
  RemoteCaller();
  TestLineReceive(std::string("\0\xff\x1b", 3));
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 0xFF);
  EXPECT_EQ(GetKey(), 0x1B);
  EXPECT_EQ(TestLineTakeSent(), "");  // nothing is echoed
}

TEST_F(GetKeyTest, HotKeysActAndTheWaitGoesOn) {
  RemoteCaller();
  crt::PushExtendedKey(0x41);  // F7
  crt::PushExtendedKey(0x48);  // an arrow: swallowed
  crt::PushKey('x');
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(door.minutesLeft, 65);
}

TEST_F(GetKeyTest, LostCarrierAtTheStartOfAWaitEndsTheCallAtOnce) {
  RemoteCaller();
  TestLineSetCarrier(false);
  TestLineReceive("k");  // even with a byte waiting
  double before = SecondsOnClock();
  DoorRun run = RunAsDoor([] { GetKey(); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitHookRuns, 1);
  EXPECT_LT(SecondsOnClock() - before, 0.5);  // no pause for this message
  // Written on row 23, then moved up by the line end that follows it.
  EXPECT_EQ(RowTrimmed(22), "Loss of Carrier Detected!  Returning to BBS!");
}

// A hang-up while the wait is under way ends the call at the next idle pass, not minutes later
// through the inactivity watchdog; a byte that came before the hang-up is still handed over.
int idlePassesBeforeHangUp = 0;
void HangUpAfterAFewIdlePasses() {
  if (--idlePassesBeforeHangUp == 0) TestLineSetCarrier(false);
}

TEST_F(GetKeyTest, LostCarrierDuringAWaitEndsTheCallAtOnce) {
  RemoteCaller();
  TimePasses();
  idlePassesBeforeHangUp = 3;
  idle::AddBeforeWait(HangUpAfterAFewIdlePasses);
  double before = SecondsOnClock();
  DoorRun run = RunAsDoor([] { GetKey(); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitHookRuns, 1);
  EXPECT_LT(SecondsOnClock() - before, 1.0);
  EXPECT_EQ(RowTrimmed(22), "Loss of Carrier Detected!  Returning to BBS!");
}

void ByteThenHangUp() {
  if (--idlePassesBeforeHangUp != 0) return;
  TestLineReceive("k");
  TestLineSetCarrier(false);
}

TEST_F(GetKeyTest, ByteReceivedBeforeAHangUpIsStillReturned) {
  RemoteCaller();
  TimePasses();
  idlePassesBeforeHangUp = 2;
  idle::AddBeforeWait(ByteThenHangUp);
  EXPECT_EQ(GetKey(), 'k');
  DoorRun run = RunAsDoor([] { GetKey(); });  // the next wait meets the lost carrier
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(RowTrimmed(22), "Loss of Carrier Detected!  Returning to BBS!");
}

TEST_F(GetKeyTest, InactivityEndsTheCallAfterThreePeriodsOfMoreThanAMinute) {
  RemoteCaller();
  TimePasses();
  double before = SecondsOnClock();
  DoorRun run = RunAsDoor([] { GetKey(); });
  double waited = SecondsOnClock() - before;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(waited, 183.0 + 1.0);  // three periods of 61 whole seconds, then the pause
  EXPECT_LT(waited, 187.0);
  EXPECT_EQ(TestLineTakeSent(), EndCallBytes("Keyboard input time has expired!"));
}

TEST_F(GetKeyTest, InactivityIsCountedAcrossMidnight) {
  clockwork::UseManualClock(23, 58, 30);
  door.timeOn = TimeOn{23, 58, 30};
  RemoteCaller();
  TimePasses();
  double before = SecondsOnClock();
  DoorRun run = RunAsDoor([] { GetKey(); });
  double waited = SecondsOnClock() - before;
  EXPECT_GE(waited, 184.0);
  EXPECT_LT(waited, 187.0);
  EXPECT_NE(RowTrimmed(22).find("Keyboard input time has expired!"), std::string::npos);
}

TEST_F(GetKeyTest, TheTimeLimitEndsTheCall) {
  RemoteCaller();
  door.minutesLeft = 1;
  TimePasses();
  double before = SecondsOnClock();
  DoorRun run = RunAsDoor([] { GetKey(); });
  double waited = SecondsOnClock() - before;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(waited, 61.0);
  EXPECT_LT(waited, 63.0);
  EXPECT_EQ(TestLineTakeSent(), EndCallBytes("Sorry, your time has expired!"));
}

// A door program's own EndCall: its message on both screens, a pause for the caller to read it,
// and the call log says who ended the call.
TEST_F(GetKeyTest, TheDoorProgramsEndCallShowsItsMessageAndLogsWhoEnded) {
  testing_support::TempDir dir;
  std::string log = dir.path() + "/door.log";
  setenv("DOOR_LOG", log.c_str(), 1);
  calllog::StartCallLog();
  RemoteCaller();
  double before = SecondsOnClock();
  DoorRun run = RunAsDoor([] { EndCall("Back to the BBS."); });
  double paused = SecondsOnClock() - before;
  calllog::ResetCallLogForTest();
  unsetenv("DOOR_LOG");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(TestLineTakeSent(), EndCallBytes("Back to the BBS."));
  EXPECT_NE(RowTrimmed(22).find("Back to the BBS."), std::string::npos);
  EXPECT_GE(paused, 1.0);
  EXPECT_NE(testing_support::ReadWholeFile(log).find("end: the door ended the call"),
            std::string::npos)
      << testing_support::ReadWholeFile(log);
}

TEST_F(GetKeyTest, TakingTimeBelowOneMinuteEndsTheCallAtTheNextIdlePass) {
  RemoteCaller();
  for (int i = 0; i < 12; ++i) crt::PushExtendedKey(0x40);  // F6, twelve times: 60 -> 0
  DoorRun run = RunAsDoor([] { GetKey(); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(door.minutesLeft, 0);
  EXPECT_NE(TestLineTakeSent().find("Sorry, your time has expired!"), std::string::npos);
}

TEST_F(GetKeyTest, WithoutAnsiTheMessagesCarryNoSequences) {
  RemoteCaller();
  door.ansiGraphics = 0;
  TestLineSetCarrier(false);
  RunAsDoor([] { GetKey(); });
  EXPECT_EQ(TestLineTakeSent(), "\r\nLoss of Carrier Detected!  Returning to BBS!\r\n");
}

TEST_F(GetKeyTest, ALocalLogonNeverTestsCarrier) {
  door.baudRate = 0;
  TimePasses();
  DoorRun run = RunAsDoor([] { GetKey(); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(RowTrimmed(22), "Keyboard input time has expired!");
  crt::PushKey('a');
  EXPECT_EQ(GetKey(), 'a');
}

// A sysop who presses Home every two minutes keeps an idle caller on line: each hot key starts
// a new wait. The keys are typed from the time-slice release, as the clock passes each mark.
int presses = 0;
void SysopPressesHomeEveryTwoMinutes() {
  double now = SecondsOnClock();
  if (presses < 5 && now >= 120.0 * (presses + 1)) {
    crt::PushExtendedKey(0x47);
    ++presses;
  } else if (presses == 5 && now >= 700.0) {
    crt::PushKey('q');
    ++presses;
  }
}

TEST_F(GetKeyTest, AHotKeyRestartsTheInactivityCount) {
  RemoteCaller();
  SetLinuxHostDetectionForTest(true);
  door.multitasker = DetectMultitasker();
  ASSERT_EQ(door.multitasker, kMultitaskerLinux);
  door.minutesLeft = 100;
  presses = 0;
  idle::AddBeforeWait(SysopPressesHomeEveryTwoMinutes);
  TimePasses();
  std::uint8_t key = 0;
  DoorRun run = RunAsDoor([&] { key = GetKey(); });
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(key, 'q');
  EXPECT_EQ(door.statusHelp, 1);  // five presses of Home
}

}  // namespace
