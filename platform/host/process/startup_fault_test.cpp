// A registration past one of the fixed tables is a start-up fault that says so, never dropped.
#include "platform/host/process/startup_fault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/dos.h"
#include "platform/host/process/signals.h"
#include "platform/idle.h"

namespace {

template <std::size_t N>
void Work() {}
template <std::size_t N>
std::int64_t NothingDue() {
  return -1;
}
template <std::size_t N>
void Restore(int) {}

// One more distinct registration than any table holds.
constexpr std::size_t kPastEveryCap = 9;

template <std::size_t... I>
void AddFinalWorks(std::index_sequence<I...>) {
  (dos::AddFinalWork(Work<I>), ...);
}
template <std::size_t... I>
void AddBeforeWaits(std::index_sequence<I...>) {
  (idle::AddBeforeWait(Work<I>), ...);
}
template <std::size_t... I>
void AddDeadlines(std::index_sequence<I...>) {
  (idle::AddDeadline(NothingDue<I>), ...);
}
template <std::size_t... I>
void AddRestores(std::index_sequence<I...>) {
  (host::AddSignalRestore(Restore<I>), ...);
}
void AddFds() {
  for (int fd = 100; fd < 100 + static_cast<int>(kPastEveryCap); ++fd) idle::AddFd(fd);
}

TEST(StartupFaultTest, ARegistrationPastATableEndsTheProgramAndSaysSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr auto kMany = std::make_index_sequence<kPastEveryCap>{};
  struct Case {
    const char* what;
    std::function<void()> registerMany;
    const char* said;
  };
  const Case cases[] = {
      {"final work", [&] { AddFinalWorks(kMany); }, "more than 8 final works registered"},
      {"before a wait",
       [&] {
         idle::ResetForTest();
         AddBeforeWaits(kMany);
       },
       "more than 8 works before a wait registered"},
      {"deadline",
       [&] {
         idle::ResetForTest();
         AddDeadlines(kMany);
       },
       "more than 6 wait deadlines registered"},
      {"descriptor",
       [] {
         idle::ResetForTest();
         AddFds();
       },
       "more than 8 idle wait descriptors registered"},
      {"signal restore", [&] { AddRestores(kMany); }, "more than 8 signal restores registered"},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(c.registerMany(), std::string("quenlow: start-up fault: ") + c.said) << c.what;
  }
}

// The same function registered again is one registration: hooks registered on every start of a
// part (each attach, each terminal start) never fill a table.
TEST(StartupFaultTest, RegisteringTheSameWorkAgainTakesNoRoom) {
  idle::ResetForTest();
  for (int i = 0; i < 100; ++i) {
    dos::AddFinalWork(Work<0>);
    idle::AddBeforeWait(Work<0>);
    idle::AddDeadline(NothingDue<0>);
    idle::AddFd(100);
    host::AddSignalRestore(Restore<0>);
  }
  idle::ResetForTest();
}

}  // namespace
