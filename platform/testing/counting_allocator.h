// The heap counted: replaces operator new and delete for the whole test program, so a test can
// show that a stretch of the door allocates nothing. Include it in exactly one source of a test
// program (it defines the replacement operators).
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

// While counting is on, every operator new adds one to allocations.
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;

void* operator new(std::size_t n) {
  if (testing_support::counting.load(std::memory_order_relaxed))
    testing_support::allocations.fetch_add(1);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
