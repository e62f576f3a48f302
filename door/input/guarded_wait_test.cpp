#include "door/input/guarded_wait.h"

#include <gtest/gtest.h>

#include "door/input/get_key.h"
#include "door/input/key_test_fixture.h"
#include "door/input/local_keys.h"
#include "platform/idle.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"

namespace {

using namespace testing_support;

constexpr GuardPolicy kReportEnd{HotKeys::kAct, OnCallEnd::kReport, WaitFor::kTime};
constexpr GuardPolicy kForeign{HotKeys::kDefer, OnCallEnd::kReport, WaitFor::kTime};

using GuardedWaitTest = KeyTest;

TEST_F(GuardedWaitTest, ATimedWaitEndsOnItsTimeAndLeavesReceivedBytes) {
  RemoteCaller();
  TimePasses();
  TestLineReceive("a");
  double before = SecondsOnClock();
  EXPECT_EQ(GuardedWait(300, kReportEnd).end, WaitEnd::kTimeUp);
  EXPECT_GE(SecondsOnClock() - before, 0.3);
  EXPECT_EQ(GetKey(), 'a');
}

bool afterThreePolls(void* count) {
  return ++*static_cast<int*>(count) >= 3;
}

TEST_F(GuardedWaitTest, AConditionEndsTheWait) {
  RemoteCaller();
  TimePasses();
  int count = 0;
  EXPECT_EQ(GuardedWait(-1, kReportEnd, afterThreePolls, &count).end, WaitEnd::kCondition);
  EXPECT_EQ(count, 3);
}

// A wait that must not end the call from inside: the end comes back, stays pending for every
// later wait, and is carried out once kit code calls EndPendingCall.
TEST_F(GuardedWaitTest, AReportingWaitPassesTheEndUpAndKeepsItPending) {
  RemoteCaller();
  TestLineSetCarrier(false);
  EXPECT_EQ(GuardedWait(-1, kForeign).end, WaitEnd::kMustEnd);
  EXPECT_EQ(PendingCallEnd(), CallEnd::kCarrierLost);
  EXPECT_EQ(TestLineTakeSent(), "");  // nothing written from inside
  EXPECT_EQ(GuardedWait(1000, kReportEnd).end, WaitEnd::kMustEnd);
  DoorRun run = RunAsDoor([] { EndPendingCall(); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(RowTrimmed(22), "Loss of Carrier Detected!  Returning to BBS!");
  EXPECT_EQ(PendingCallEnd(), CallEnd::kNone);
}

TEST_F(GuardedWaitTest, InactivityIsReportedAsAnEnd) {
  RemoteCaller();
  TimePasses();
  WaitOutcome got{WaitEnd::kTimeUp};
  for (int i = 0; i < 400 && got.end == WaitEnd::kTimeUp; ++i) got = GuardedWait(1000, kForeign);
  EXPECT_EQ(got.end, WaitEnd::kMustEnd);
  EXPECT_EQ(PendingCallEnd(), CallEnd::kInactivity);
  DoorRun run = RunAsDoor([] { EndPendingCall(); });
  EXPECT_NE(RowTrimmed(22).find("Keyboard input time has expired!"), std::string::npos);
}

// The status bar's time left follows the minute, not the inactivity count: a key taken half-way
// through the minute starts the count afresh, and the tick comes at the minute all the same.
TEST_F(GuardedWaitTest, TheStatusBarsTimeLeftTicksAtTheMinuteAfterAKey) {
  RemoteCaller();
  door.minutesLeft = 45;
  TimePasses();
  EXPECT_EQ(GuardedWait(30000, kReportEnd).end, WaitEnd::kTimeUp);
  std::string row = RowTrimmed(25);
  EXPECT_EQ(row.substr(row.size() - 3), " 45");
  NoteKeyTaken();
  EXPECT_EQ(GuardedWait(31000, kReportEnd).end, WaitEnd::kTimeUp);
  row = RowTrimmed(25);
  EXPECT_EQ(row.substr(row.size() - 3), " 44") << row;
}

// Deferred: no hot key acts inside (no chat, no shell, not even F7); they act at the next key
// wait, in the order typed. F9 is reported as an end.
TEST_F(GuardedWaitTest, ADeferringWaitKeepsTheSysopsKeysForTheNextKeyWait) {
  RemoteCaller();
  TimePasses();
  crt::PushExtendedKey(0x41);  // F7
  crt::PushExtendedKey(0x44);  // F10: chat must not start here
  crt::PushKey('a');
  EXPECT_EQ(GuardedWait(100, kForeign).end, WaitEnd::kTimeUp);
  EXPECT_EQ(door.minutesLeft, 60);
  EXPECT_EQ(door.inChat, 0);
  EXPECT_TRUE(LocalKeyWaiting());
  crt::PushExtendedKey(0x43);  // F9
  EXPECT_EQ(GuardedWait(100, kForeign).end, WaitEnd::kMustEnd);
  EXPECT_EQ(PendingCallEnd(), CallEnd::kSysopQuit);
  DoorRun run = RunAsDoor([] { EndPendingCall(); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(TestLineTakeSent(), "");  // F9 ends the door without a word
}

TEST_F(GuardedWaitTest, DeferredKeysActAtTheNextKeyWaitInOrder) {
  RemoteCaller();
  TimePasses();
  crt::PushExtendedKey(0x41);  // F7
  crt::PushKey('a');
  GuardedWait(50, kForeign);
  crt::PushKey('b');
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(door.minutesLeft, 65);
  EXPECT_EQ(GetKey(), 'b');
}

TEST_F(GuardedWaitTest, AnActingWaitRunsHotKeysAndKeepsOrdinaryKeys) {
  RemoteCaller();
  TimePasses();
  crt::PushExtendedKey(0x41);  // F7
  crt::PushKey('a');
  EXPECT_EQ(GuardedWait(100, kReportEnd).end, WaitEnd::kTimeUp);
  EXPECT_EQ(door.minutesLeft, 65);
  EXPECT_EQ(GetKey(), 'a');
}

}  // namespace
