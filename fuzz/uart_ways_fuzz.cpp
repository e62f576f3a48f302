// The UART's short way through the port bus must act exactly as its whole way: any run of
// accesses, line events and interrupt changes, played both ways from power-on, gives the same
// values read, the same calls to the line, the same runs of polls, the same interrupts and the
// same end state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/testing/uart_ways.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  testing_support::UartWaysResult r = testing_support::CompareUartWays(data, size);
  if (!r.difference.empty()) {
    std::fprintf(stderr, "%s\n", r.difference.c_str());
    std::abort();
  }
  return 0;
}
