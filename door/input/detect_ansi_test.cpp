#include "door/input/detect_ansi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/core/door_info.h"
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

using testing_support::AtIdle;
using testing_support::Caller;
using testing_support::CarrierOff;
using testing_support::RunAsDoor;
using testing_support::SessionSent;
using testing_support::StartSession;

const std::string kRequest = "\x1b[6n\b \b\b \b\b \b\b \b";

// Every read of the clock moves it on by 1 ms, so the busy polls move time; a tick of the BIOS
// word lasts about 55 ms, so each change is seen on its own.
constexpr std::int64_t kPollStepNs = 1000000;

class DetectAnsiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = {12, 0, 0};  // the door started when the manual clock did
  }
  void TearDown() override {
    ComClose();
    testing_support::ResetAll();
  }
  // A remote caller on COM1 whose drop file said "no ANSI".
  void Connect(std::int32_t baud) {
    testing_support::CallerOnCom1(baud, false);
    clockwork::SetAutoAdvanceNs(kPollStepNs);
  }
  std::string RingContents() {
    std::string s;
    while (ComCharReady()) s.push_back(static_cast<char>(ComReadChar()));
    return s;
  }
};

TEST_F(DetectAnsiTest, LocalLogonIsAnsiWithoutAskingOrWaiting) {
  clockwork::SetAutoAdvanceNs(kPollStepNs);
  std::uint32_t before = clockwork::TickCount();
  EXPECT_TRUE(DetectAnsi());
  EXPECT_LE(clockwork::TickCount() - before, 1u);
  EXPECT_EQ(testing_support::RowTrimmed(1), "");  // nothing written, not even locally
  EXPECT_EQ(crt::WhereX(), 1);
}

// A terminal that keeps silent: false after 18 tick changes for each second of the wait, 6 s
// below 2400 bps and 3 s from 2400 on. The request goes out whole in either case.
TEST_F(DetectAnsiTest, SilentTerminalTimesOutByTheTickWord) {
  struct Case {
    std::int32_t baud;
    std::uint32_t tickChanges;
  } cases[] = {{300, 108}, {1200, 108}, {2399, 108}, {2400, 54}, {9600, 54}, {115200, 54}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    Connect(c.baud);
    std::uint32_t before = clockwork::TickCount();
    EXPECT_FALSE(DetectAnsi());
    EXPECT_EQ(clockwork::TickCount() - before, c.tickChanges);
    EXPECT_EQ(testing_support::TestLineTakeSent(), kRequest);
    ComClose();
  }
}

TEST_F(DetectAnsiTest, CursorPositionReportMeansAnsiAndIsSwallowedWhole) {
  Connect(2400);
  StartSession({Caller("\x1b[12;40R", kRequest)}, true);
  EXPECT_TRUE(DetectAnsi());
  EXPECT_EQ(SessionSent(), kRequest);
  EXPECT_FALSE(ComCharReady());
  EXPECT_EQ(testing_support::TestLineWaiting(), 0u);
}

TEST_F(DetectAnsiTest, ReportArrivingInPiecesIsSwallowedWhole) {
  Connect(19200);
  StartSession({Caller("\x1b", kRequest), Caller("[2"), Caller("4;8"), Caller("0R")}, true);
  EXPECT_TRUE(DetectAnsi());
  EXPECT_TRUE(testing_support::SessionDone());
  EXPECT_FALSE(ComCharReady());
}

TEST_F(DetectAnsiTest, WhatTheCallerTypedBeforeTheRequestIsThrownAway) {
  Connect(2400);
  testing_support::TestLineReceive("\x1b[1;1Rabc");  // an old report and keys: no answer
  EXPECT_FALSE(DetectAnsi());
  EXPECT_EQ(RingContents(), "");
}

std::uint32_t tickAtLetter = 0;
void SendLetterFirst() {
  tickAtLetter = clockwork::TickCount();
  testing_support::TestLineReceive("y\x1b[5;5R");
}

TEST_F(DetectAnsiTest, LetterFirstIsNoAnsiAtOnceAndTheRestStays) {
  Connect(2400);
  StartSession({AtIdle(SendLetterFirst, kRequest)}, true);
  EXPECT_FALSE(DetectAnsi());
  EXPECT_LE(clockwork::TickCount() - tickAtLetter, 1u);  // no time-out waited for
  EXPECT_EQ(RingContents(), "\x1b[5;5R");
}

TEST_F(DetectAnsiTest, CarrierLostWhileWaitingEndsTheDoorWithCodeZero) {
  Connect(1200);
  StartSession({CarrierOff()}, true);
  auto run = RunAsDoor([] { DetectAnsi(); });
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.exitHookRuns, 1);
  EXPECT_EQ(run.console, "");  // nothing is written
}

TEST_F(DetectAnsiTest, CarrierLostWhileSwallowingTheReportStillMeansAnsi) {
  Connect(2400);
  StartSession({Caller("\x1b", kRequest), CarrierOff()}, true);
  auto run = RunAsDoor([] { EXPECT_TRUE(DetectAnsi()); });
  // The wait for the rest of the report finds the carrier gone at its top: the door ends there.
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitCode, 0);
}

// ---- WaitRemoteChar ----------------------------------------------------------------------------

TEST_F(DetectAnsiTest, WaitRemoteCharGivesEveryByteValueAsItIs) {
  Connect(2400);
  for (int b : {0, 1, 27, 127, 128, 254, 255}) {
    SCOPED_TRACE(b);
    char byte = static_cast<char>(b);
    testing_support::TestLineReceive(std::string(1, byte));
    EXPECT_EQ(WaitRemoteChar(1), b);
  }
}

TEST_F(DetectAnsiTest, WaitRemoteCharCountsTickChangesNotElapsedTicks) {
  Connect(2400);
  clockwork::SetAutoAdvanceNs(0);
  // The word jumps 100 ticks between two looks: that is one change, not a time-out.
  StartSession({AtIdle([] { clockwork::AdvanceMs(100 * 55); }),
                AtIdle([] { testing_support::TestLineReceive("k"); })},
               true);
  EXPECT_EQ(WaitRemoteChar(1), 'k');
}

TEST_F(DetectAnsiTest, WaitRemoteCharTimesOut) {
  Connect(2400);
  struct Case {
    std::int16_t seconds;
    std::uint32_t tickChanges;
  } cases[] = {{1, 18}, {2, 36}, {0, 1}, {-1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    std::uint32_t before = clockwork::TickCount();
    EXPECT_EQ(WaitRemoteChar(c.seconds), -1);
    EXPECT_EQ(clockwork::TickCount() - before, c.tickChanges);
  }
}

TEST_F(DetectAnsiTest, WaitRemoteCharTestsCarrierBeforeTheRing) {
  Connect(2400);
  testing_support::TestLineReceive("x");
  testing_support::TestLineSetCarrier(false);
  auto run = RunAsDoor([] { WaitRemoteChar(3); });
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(ComCharReady());  // the byte was never taken
}

}  // namespace
