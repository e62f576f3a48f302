// When the key wait sleeps: until the next second its watchdogs or status bar can change, on
// the manual clock with waits that move it on (a blocking wait there lasts as long as it would).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/core/door_info.h"
#include "door/input/get_key.h"
#include "door/multitask/multitask.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

using namespace testing_support;

// What the sysop's screen showed as each wait began: the seconds on the clock and the bar's
// "Time On" and "Time Left" fields.
struct Seen {
  double seconds;
  std::string timeOn, timeLeft;
};
std::vector<Seen> seen;

double SecondsOnClock() {
  return static_cast<double>(clockwork::MonotonicNs()) / 1e9;
}

void NoteTheBar() {
  seen.push_back({SecondsOnClock(), RowText(24, 66, 80), RowText(25, 66, 80)});
}

class WaitScheduleTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ResetAll();
    seen.clear();
    crt::Window(1, 1, 80, 23);
    door.timeOn = TimeOn{12, 0, 0};
    door.statusLineOn = 1;
    testing_support::CallerOnCom1();
    // With the time slice released (a Linux host) or a bare busy poll (no multitasker): both
    // sleep until the next due second.
    if (GetParam()) {
      SetLinuxHostDetectionForTest(true);
      door.multitasker = DetectMultitasker();
      ASSERT_EQ(door.multitasker, kMultitaskerLinux);
    } else {
      door.multitasker = kMultitaskerNone;
    }
    idle::SetManualWaitsAdvanceForTest(true);
  }
  void TearDown() override { ResetAll(); }

  // Runs GetKey until a watchdog ends the call; the seconds it took and the waits that blocked.
  void WaitForTheEnd(double& seconds, long& waits) {
    idle::AddBeforeWait(NoteTheBar);
    double before = SecondsOnClock();
    long waits0 = idle::BlockingWaits();
    DoorRun run = RunAsDoor([] { GetKey(); });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.returned);
    seconds = SecondsOnClock() - before;
    waits = idle::BlockingWaits() - waits0;
  }
};

// Three periods of 61 whole seconds, each a single wait, the bar redrawn at the end of each (the
// minutes it shows as before), then EndCall's pause of a second.
TEST_P(WaitScheduleTest, InactivityWaitsOncePerPeriod) {
  double seconds;
  long waits;
  WaitForTheEnd(seconds, waits);
  EXPECT_EQ(waits, 3);
  EXPECT_GE(seconds, 184.0);
  EXPECT_LT(seconds, 184.1);
  EXPECT_NE(RowTrimmed(22).find("Keyboard input time has expired!"), std::string::npos);
  // The bar as each period's wait began: 0, 1 and 2 minutes on (at 0, 61 and 122 seconds).
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].timeOn, "Time On  :   0 ");
  EXPECT_EQ(seen[0].timeLeft, "Time Left : 60 ");
  bool sawOne = false, sawTwo = false;
  for (const Seen& s : seen) {
    if (s.seconds >= 61.0 && s.seconds < 61.1) sawOne = s.timeOn == "Time On  :   1 ";
    if (s.seconds >= 122.0 && s.seconds < 122.1) sawTwo = s.timeOn == "Time On  :   2 ";
  }
  EXPECT_TRUE(sawOne);
  EXPECT_TRUE(sawTwo);
}

// Across midnight the periods end at the same seconds.
TEST_P(WaitScheduleTest, InactivityAcrossMidnightWaitsOncePerPeriod) {
  clockwork::UseManualClock(23, 59, 30);
  door.timeOn = TimeOn{23, 59, 30};
  double seconds;
  long waits;
  WaitForTheEnd(seconds, waits);
  EXPECT_EQ(waits, 3);
  EXPECT_GE(seconds, 184.0);
  EXPECT_LT(seconds, 184.1);
}

// The time limit comes first: one wait, ending at the minute.
TEST_P(WaitScheduleTest, TheTimeLimitEndsAfterOneWait) {
  door.minutesLeft = 1;
  double seconds;
  long waits;
  WaitForTheEnd(seconds, waits);
  EXPECT_EQ(waits, 1);
  EXPECT_GE(seconds, 61.0);
  EXPECT_LT(seconds, 61.1);
  EXPECT_NE(RowTrimmed(22).find("Sorry, your time has expired!"), std::string::npos);
}

// The caller's time ends 40 seconds into the wait (the call began 20 seconds before it).
TEST_P(WaitScheduleTest, TheTimeLimitInsideAPeriod) {
  door.timeOn = TimeOn{11, 59, 40};
  door.minutesLeft = 1;
  double seconds;
  long waits;
  WaitForTheEnd(seconds, waits);
  EXPECT_EQ(waits, 1);
  EXPECT_GE(seconds, 41.0);
  EXPECT_LT(seconds, 41.1);
}

INSTANTIATE_TEST_SUITE_P(SliceReleasedOrNot, WaitScheduleTest, ::testing::Bool());

}  // namespace
