// Idle: the key wait's time-slice release on the Linux host for 10 s with a caller line open
// and nothing arriving; CPU used as a share of one core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "door/multitask/multitask.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/host/line/lines.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void IdleRelease(benchmark::State& state) {
  testing_support::ResetAll();
  clockwork::UseRealClock();
  int callerFd = line_test::OpenTcpDoorLine("");
  DetectMultitasker();
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double cpu0 = ProcessCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    auto until = start + std::chrono::seconds(10);
    // The key wait's idle pass: carrier, then the release.
    while (std::chrono::steady_clock::now() < until) {
      benchmark::DoNotOptimize(ComCarrier());
      benchmark::DoNotOptimize(ComCharReady());
      ReleaseTimeSlice();
    }
    cpu += ProcessCpuSeconds() - cpu0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  ComClose();
  host::CloseLines();
  close(callerFd);
  testing_support::ResetAll();
}
BENCHMARK(IdleRelease)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
