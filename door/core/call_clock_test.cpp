// The call clock's wait for a screen that shows the time left: it ends exactly when the number
// goes down, whatever the second and its hundredths, across midnight too.
#include "door/core/call_clock.h"

#include <gtest/gtest.h>

#include "door/core/door_info.h"
#include "platform/clock/clock.h"
#include "testing/reset_all.h"

namespace {

TEST(CallClock, TheWaitForTheTimeLeftEndsWhenItGoesDown) {
  struct Case {
    int onH, onM, onS;        // door.timeOn
    int h, m, s, hundredths;  // the clock now
    std::int32_t ms;          // until the time left goes down
  };
  for (const Case& c : {Case{12, 0, 0, 12, 0, 0, 0, 60000}, Case{12, 0, 0, 12, 0, 0, 50, 59500},
                        Case{12, 0, 30, 12, 1, 29, 99, 10}, Case{12, 0, 30, 12, 1, 30, 0, 60000},
                        Case{23, 59, 50, 0, 0, 5, 0, 45000}}) {
    testing_support::ResetAll();
    clockwork::UseManualClock(c.h, c.m, c.s, c.hundredths);
    door.timeOn = {static_cast<std::uint16_t>(c.onH), static_cast<std::uint16_t>(c.onM),
                   static_cast<std::uint16_t>(c.onS)};
    door.minutesLeft = 30;
    SCOPED_TRACE(c.h * 10000 + c.m * 100 + c.s);
    std::int32_t ms = MsUntilTimeRemainingChanges();
    EXPECT_EQ(ms, c.ms);
    std::int16_t left = TimeRemaining();
    clockwork::AdvanceMs(ms - 10);
    EXPECT_EQ(TimeRemaining(), left) << "not before";
    clockwork::AdvanceMs(10);
    EXPECT_EQ(TimeRemaining(), left - 1) << "but then";
  }
  testing_support::ResetAll();
}

}  // namespace
