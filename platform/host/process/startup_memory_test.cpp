#include "platform/host/process/startup_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kDepth = 48 * 1024;

// Writes kDepth bytes of stack below the caller's frame and gives back where they begin.
[[gnu::noinline]] std::uintptr_t DirtyStackBelow() {
  volatile std::uint8_t deep[kDepth];
  for (std::size_t i = 0; i < kDepth; i += 512) deep[i] = 1;
  return reinterpret_cast<std::uintptr_t>(&deep[0]);
}

// How many of the pages wholly inside [from, from + length) are resident.
int ResidentPages(std::uintptr_t from, std::size_t length) {
  std::uintptr_t first = (from + kPage - 1) & ~(kPage - 1);
  std::uintptr_t end = (from + length) & ~(kPage - 1);
  unsigned char in[64] = {};
  std::size_t pages = (end - first) / kPage;
  if (pages > sizeof in) pages = sizeof in;
  if (mincore(reinterpret_cast<void*>(first), pages * kPage, in) != 0) return -1;
  int n = 0;
  for (std::size_t i = 0; i < pages; ++i) n += in[i] & 1;
  return n;
}

// The dead frames of start-up below the waiting frame go back to the system at the first long
// wait after start-up, once; the frames above stay as they were.
TEST(StartupMemory, GivesBackTheDeadStackOnceAtTheFirstLongWait) {
  host::ResetStartupMemoryForTest();
  volatile char live[64];
  std::memset(const_cast<char*>(live), 'x', sizeof live);
  host::NoteStackStart();
  std::uintptr_t deep = DirtyStackBelow();
  // The deepest part of the dirtied range, well below any frame the waits below use.
  std::size_t probe = kDepth - 16 * 1024;
  ASSERT_GT(ResidentPages(deep, probe), 0);

  host::BeforeLongWait(5000);  // start-up is not over yet
  EXPECT_GT(ResidentPages(deep, probe), 0);
  host::StartupIsOver();
  host::BeforeLongWait(999);  // too short to be worth it
  EXPECT_GT(ResidentPages(deep, probe), 0);
  host::BeforeLongWait(1000);
  EXPECT_EQ(ResidentPages(deep, probe), 0);
  for (char c : live) EXPECT_EQ(c, 'x');

  deep = DirtyStackBelow();
  host::BeforeLongWait(60000);  // once only
  EXPECT_GT(ResidentPages(deep, probe), 0);
  host::ResetStartupMemoryForTest();
}

// Only the main thread's stack, and only once its start is known.
TEST(StartupMemory, LeavesOtherThreadsAndAnUnnotedStackAlone) {
  host::ResetStartupMemoryForTest();
  host::StartupIsOver();  // nothing noted: nothing armed
  std::uintptr_t deep = DirtyStackBelow();
  std::size_t probe = kDepth - 16 * 1024;
  host::BeforeLongWait(60000);
  EXPECT_GT(ResidentPages(deep, probe), 0);

  int residentInThread = -1;
  std::thread other([&] {
    host::NoteStackStart();
    host::StartupIsOver();
    std::uintptr_t d = DirtyStackBelow();
    host::BeforeLongWait(60000);
    residentInThread = ResidentPages(d, probe);
  });
  other.join();
  EXPECT_GT(residentInThread, 0);
  host::ResetStartupMemoryForTest();
}

}  // namespace
