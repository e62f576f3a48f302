/*
 * Sets fields of the global door record and checks what the caller accessors return, with
 * everything reset around each test.
 */
#include "quenlow/caller.h"

#include <gtest/gtest.h>

#include "door/core/door_info.h"
#include "platform/clock.h"
#include "platform/testing/reset_all.h"

namespace {

class CallerAccessors : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetAll(); }
  void TearDown() override { testing_support::ResetAll(); }
};

TEST_F(CallerAccessors, ReadTheDoorInformationRecord) {
  door.userName = "Al Locator";
  door.ansiGraphics = 0;
  door.baudRate = 38400;
  EXPECT_EQ(DoorCallerName(), "Al Locator");
  // Equal addresses show that the name is returned by reference to the record, not as a copy.
  EXPECT_EQ(&DoorCallerName(), &door.userName);
  EXPECT_FALSE(DoorCallerHasAnsi());
  EXPECT_EQ(DoorCallerRate(), 38400);
  EXPECT_FALSE(DoorIsLocal());
  door.ansiGraphics = 1;
  door.baudRate = 0;
  EXPECT_TRUE(DoorCallerHasAnsi());
  EXPECT_EQ(DoorCallerRate(), 0);
  EXPECT_TRUE(DoorIsLocal());
}

TEST_F(CallerAccessors, TimeLeftCountsDownFromTheAllowance) {
  door.timeOn = TimeOn{11, 50, 0};  // ten minutes ago on the manual clock
  door.minutesLeft = 30;
  EXPECT_EQ(DoorTimeLeft(), 20);
  // Ten minutes used of five allowed: the time left may reach zero or go below it.
  door.minutesLeft = 5;
  EXPECT_LE(DoorTimeLeft(), 0);
}

}  // namespace
