#include "platform/idle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "platform/clock/clock.h"

namespace {

std::int32_t SecondsNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
}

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

namespace {

// A run in which the waiting loop noted its next due moment waits until then (a little past
// it), not the next whole second; the next tick still ends it when the run read the ticks.
TEST(IdleTest, ANotedDueMomentReplacesTheNextSecond) {
  constexpr unsigned kState = static_cast<unsigned>(idle::Poll::kState);
  constexpr unsigned kTicks = static_cast<unsigned>(idle::Poll::kTicks);
  constexpr unsigned kTime = static_cast<unsigned>(idle::Poll::kTimeOfDay);
  constexpr unsigned kDue = static_cast<unsigned>(idle::Poll::kDue);
  struct Case {
    unsigned watched;
    std::int64_t toTick, toSecond, toDue;
    int ms;
  } cases[] = {
      {kState | kTime | kDue, 30'000'000, 400'000'000, 61'000'000'000, 61002},
      {kState | kTime | kDue, 30'000'000, 400'000'000, 0, 2},          // due now
      {kState | kTime | kDue, 30'000'000, 400'000'000, -1, 402},       // nothing noted
      {kState | kTime, 30'000'000, 400'000'000, 61'000'000'000, 402},  // noted in a run over
      {kTicks | kTime | kDue, 30'000'000, 400'000'000, 61'000'000'000, 32},
      {kTime | kDue, 0, 0, 3'600'000'000'000, 300002},  // five minutes at most
  };
  for (const Case& c : cases)
    EXPECT_EQ(idle::PollWaitMs(c.watched, c.toTick, c.toSecond, c.toDue), c.ms)
        << c.watched << " " << c.toDue;
}

// The time of day's distance to a second of the day, on the manual clock: 0 within that
// second, across midnight the short way round, and reading it does not move the clock.
TEST(IdleTest, NanosecondsToASecondOfTheDay) {
  clockwork::UseManualClock(23, 59, 59, 50);
  clockwork::SetAutoAdvanceNs(1000);
  EXPECT_EQ(clockwork::NsToSecondOfDay(86399), 0);
  EXPECT_EQ(clockwork::NsToSecondOfDay(0), 500'000'000);
  EXPECT_EQ(clockwork::NsToSecondOfDay(86400 + 61), 61'500'000'000);
  EXPECT_EQ(clockwork::NsToSecondOfDay(86398), 86398'500'000'000);  // a second gone: a day on
  clockwork::SetAutoAdvanceNs(0);
  EXPECT_EQ(clockwork::MonotonicNs(), 0);
  clockwork::UseRealClock();
  std::int64_t ns = clockwork::NsToSecondOfDay(SecondsNow() + 2);
  EXPECT_GT(ns, 0);
  EXPECT_LE(ns, 3'000'000'000);
}

// A wait of the time slice lasts until the moment its pass noted (the nearest of its notes);
// without a note, or with one made before something new was seen, as long as asked.
TEST(IdleTest, TheSliceWaitsUntilThePassesNote) {
  idle::ResetForTest();
  clockwork::UseManualClock(12, 0, 0);
  idle::SetManualWaitsAdvanceForTest(true);
  auto waited = [](auto&& pass) {
    std::int64_t t0 = clockwork::MonotonicNs();
    pass();
    idle::WaitUntilDue(1000);
    return (clockwork::MonotonicNs() - t0) / 1'000'000;
  };
  EXPECT_EQ(waited([] {}), 1000);
  EXPECT_EQ(waited([] {
              idle::NoteDue(40'000'000'000);
              idle::NoteDue(20'000'000'000);
              idle::NoteDue(30'000'000'000);
            }),
            20002);
  EXPECT_EQ(waited([] {}), 1000);  // the note went with its wait
  EXPECT_EQ(waited([] {
              idle::NoteDue(20'000'000'000);
              idle::NoteActivity();
            }),
            1000);
  EXPECT_EQ(waited([] {
              idle::NoteDue(20'000'000'000);
              idle::NoteActivity();
              idle::NoteDue(50'000'000'000);  // a new pass: its own note alone
            }),
            50002);
  idle::ResetForTest();
  clockwork::UseRealClock();
}

}  // namespace
