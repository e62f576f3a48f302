// A short spin, then yielding: for locks held only to move a few bytes or make one register
// access, never across a system call (the PC model's machine lock, a host line's buffer lock).
#pragma once

#include <atomic>
#include <thread>

namespace platform {

class SpinLock {
 public:
  void lock() {
    for (int spins = 0; flag_.test_and_set(std::memory_order_acquire); ++spins)
      if (spins > 64) std::this_thread::yield();
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

}  // namespace platform
