// What the sender's waits cost while the caller holds it: the XOFF wait (the caller sent XOFF)
// and the CTS wait (the modem holds CTS low), each held for about a second of real time and then
// released by the caller. The figure that matters is cpu_percent, the process's CPU time over
// the wall time (goal: well under 1% of a core).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>

#include "bench/bench_support.h"
#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/idle.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

constexpr std::int64_t kHoldNs = 1000000000;
std::int64_t startNs = 0;
bool released = false;
void (*release)() = nullptr;

// Run by the platform before each of its idle waits: the caller lets go once the second is up.
void ReleaseAfterASecond() {
  if (!released && clockwork::MonotonicNs() - startNs >= kHoldNs) {
    released = true;
    release();
  }
}

void Prepare(void (*letGo)()) {
  testing_support::ResetAll();
  clockwork::UseRealClock();
  testing_support::CallerOnCom1(19200);
  release = letGo;
  released = false;
  idle::AddBeforeWait(ReleaseAfterASecond);
}

void Measure(benchmark::State& state) {
  for (auto _ : state) {
    std::int64_t cpu0 = bench_support::CpuNs();
    long waits0 = idle::BlockingWaits();
    startNs = clockwork::MonotonicNs();
    ComSendChar('x');
    std::int64_t wall = clockwork::MonotonicNs() - startNs;
    std::int64_t cpu = bench_support::CpuNs() - cpu0;
    state.SetIterationTime(static_cast<double>(wall) / 1e9);
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
    state.counters["wakeups_per_s"] =
        static_cast<double>(idle::BlockingWaits() - waits0) / (static_cast<double>(wall) / 1e9);
    state.counters["byte_sent"] = testing_support::TestLineTakeSent() == "x" ? 1 : 0;
  }
  ComClose();
  testing_support::ResetAll();
}

void BM_XoffWait(benchmark::State& state) {
  Prepare([] { testing_support::TestLineReceive("\x11"); });  // XON
  testing_support::TestLineReceive("\x13");                   // XOFF
  Measure(state);
}

void BM_CtsWait(benchmark::State& state) {
  Prepare([] { testing_support::TestLineSetCts(true); });
  testing_support::TestLineSetCts(false);
  Measure(state);
}

BENCHMARK(BM_XoffWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtsWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
