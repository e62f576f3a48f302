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

namespace {

// A run of polls that read only state waits up to a second (input ends it at once); one that
// read the tick word or the time of day waits only until that clock's next change, a little
// past it, so a loop that counts ticks or seconds sees each one.
TEST(IdleTest, PollWaitsEndAtTheNextChangeOfTheClocksRead) {
  constexpr unsigned kState = static_cast<unsigned>(idle::Poll::kState);
  constexpr unsigned kTicks = static_cast<unsigned>(idle::Poll::kTicks);
  constexpr unsigned kTime = static_cast<unsigned>(idle::Poll::kTimeOfDay);
  struct Case {
    unsigned watched;
    std::int64_t toTick, toSecond;
    int ms;
  } cases[] = {
      {kState, 30'000'000, 400'000'000, 1000},        // only state: a second
      {kTicks, 30'000'000, 400'000'000, 32},          // the next tick, 2 ms past it
      {kState | kTicks, 54'000'000, 10'000'000, 56},  // the seconds were not read
      {kTime, 30'000'000, 400'000'000, 402},          // the next whole second
      {kTicks | kTime, 30'000'000, 10'000'000, 12},   // whichever comes first
      {kTime, 30'000'000, 999'999'999, 1000},         // never past a second
      {0, 0, 0, 1000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(idle::PollWaitMs(c.watched, c.toTick, c.toSecond), c.ms)
        << c.watched << " " << c.toTick << " " << c.toSecond;
}

}  // namespace
