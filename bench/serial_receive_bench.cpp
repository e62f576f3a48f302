// Receiving: a byte written by the peer until ComCharReady sees it, median and p99 over 10,000
// bytes one at a time; and a caller's flood read as fast as it comes, CPU per byte of the whole
// process (each FIFO's worth is an interrupt delivered at the door's look at the port).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/host/line/lines.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

void ReceiveLatency(benchmark::State& state) {
  testing_support::ResetAll();
  clockwork::UseRealClock();
  int callerFd = line_test::OpenTcpDoorLine(",raw");
  std::vector<double> us;
  us.reserve(10000);
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      auto start = std::chrono::steady_clock::now();
      char b = 'a';
      if (::send(callerFd, &b, 1, MSG_NOSIGNAL) != 1) break;
      while (!ComCharReady()) ComCarrier();  // the door's wait looks at carrier meanwhile
      us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());
      ComReadChar();
    }
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
  }
  ComClose();
  host::CloseLines();
  close(callerFd);
  testing_support::ResetAll();
}
BENCHMARK(ReceiveLatency)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void ReceiveFlood(benchmark::State& state) {
  constexpr std::size_t kBytes = 4 << 20;
  testing_support::ResetAll();
  clockwork::UseRealClock();
  int callerFd = line_test::OpenTcpDoorLine(",raw");
  std::atomic<bool> sent{false};
  std::thread caller([callerFd, &sent] {
    std::string block(65536, 'f');
    for (std::size_t n = 0; n < kBytes; n += block.size())
      if (::send(callerFd, block.data(), block.size(), MSG_NOSIGNAL) <= 0) break;
    sent = true;
  });
  std::size_t got = 0;
  for (auto _ : state) {
    // Until everything came, or the caller is done and nothing more comes: a byte the door's
    // ring had no room for is dropped, as on a PC. The clock is read only while the ring is
    // empty, so the loop's own cost stays small beside the line's.
    bool quiet = false;
    auto quietSince = std::chrono::steady_clock::now();
    while (got < kBytes) {
      if (ComCharReady()) {
        ComReadChar();
        ++got;
        quiet = false;
        continue;
      }
      if (!ComCarrier()) break;  // the door's look at the port between reads of its ring
      if (!sent) continue;
      auto now = std::chrono::steady_clock::now();
      if (!quiet) {
        quiet = true;
        quietSince = now;
      } else if (now - quietSince > std::chrono::milliseconds(200)) {
        break;
      }
    }
  }
  caller.join();
  state.SetBytesProcessed(static_cast<std::int64_t>(got));
  state.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(got), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["dropped"] = static_cast<double>(kBytes - got);
  ComClose();
  host::CloseLines();
  close(callerFd);
  testing_support::ResetAll();
}
BENCHMARK(ReceiveFlood)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace
