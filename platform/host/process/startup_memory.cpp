#include "platform/host/process/startup_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quenlow::host {
namespace {

constexpr std::uintptr_t kPage = 4096;
// How far below its start the stack is given back. The kernel starts a program with at least
// 128 KiB of stack mapped below its arguments (less only with a smaller stack limit, and then
// what lies below is the stack's guard gap, never another mapping), so the range stays inside.
constexpr std::uintptr_t kReach = 120 * 1024;
// How long a wait must be to be worth a system call or two.
constexpr int kLongWaitMs = 1000;

std::uintptr_t stackStart = 0;
bool armed = false;

// Room kept below this function's frame: its own locals and the frame of the system call made
// from here (and the 128 bytes below the stack pointer a leaf function may use).
constexpr std::uintptr_t kKeptBelow = 1024;

// The pages wholly below this function's frame, but for the room above.
[[gnu::noinline]] void GiveBackStackBelowHere() {
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t top = (here - kKeptBelow) & ~(kPage - 1);
  std::uintptr_t bottom = ((stackStart - kReach) + kPage - 1) & ~(kPage - 1);
  if (top <= bottom) return;
  // Pages given back read as zeros when next used, as the stack's untouched pages do; what lies
  // there now is the dead frames of start-up. A part of the range below the mapped stack makes
  // the call fail for that part alone.
  madvise(reinterpret_cast<void*>(bottom), top - bottom, MADV_DONTNEED);
}

}  // namespace

void NoteStackStart() {
  if (getpid() != gettid()) return;
  stackStart = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

void StartupIsOver() {
  armed = stackStart != 0;
}

void BeforeLongWait(int waitMs) {
  if (!armed || waitMs < kLongWaitMs || getpid() != gettid()) return;
  armed = false;
  GiveBackStackBelowHere();
  malloc_trim(0);  // the whole free pages amid the heap: buffers start-up freed
}

void ResetStartupMemoryForTest() {
  stackStart = 0;
  armed = false;
}

}  // namespace quenlow::host
