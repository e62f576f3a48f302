// Receiving: a byte written by the peer until ComCharReady sees it; median and p99 over
// 10,000 bytes, one at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "door/serial/com.h"
#include "platform/clock.h"
#include "platform/host/line_test_support.h"
#include "platform/host/lines.h"
#include "platform/testing/reset_all.h"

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
      while (!ComCharReady()) {
      }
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

}  // namespace
