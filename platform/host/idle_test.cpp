#include "platform/idle.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

std::int64_t dueA = -1, dueB = -1;
std::int64_t DueA() {
  return dueA;
}
std::int64_t DueB() {
  return dueB;
}

// A wait blocks no longer than the nearest deadline, rounded up to the millisecond so that the
// work is due when it ends; without one, it blocks as long as asked.
TEST(IdleTest, WaitsEndByTheNearestDeadline) {
  idle::ResetForTest();
  idle::AddDeadline(DueA);
  idle::AddDeadline(DueB);
  idle::AddDeadline(DueA);  // once only
  struct Case {
    std::int64_t a, b;
    int max, limit;
  } cases[] = {
      {-1, -1, 1000, 1000},       {40'000'000, -1, 1000, 40},
      {-1, 39'000'001, 1000, 40}, {30'000'000, 5'000'000, 1000, 5},
      {0, -1, 1000, 0},           {2'000'000'000, -1, 1000, 1000},
      {40'000'000, -1, 20, 20},
  };
  for (const Case& c : cases) {
    dueA = c.a;
    dueB = c.b;
    EXPECT_EQ(idle::WaitLimitMs(c.max), c.limit) << c.a << " " << c.b << " " << c.max;
  }
  idle::ResetForTest();
  EXPECT_EQ(idle::WaitLimitMs(1000), 1000);
}

}  // namespace
