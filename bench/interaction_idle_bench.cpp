// What the interactive waits cost while nobody types: split-screen chat, line chat and the wait
// for the ANSI answer, each left waiting for about a second of real time. The figure that matters
// is cpu_percent, the process's CPU time over the wall time (goal: well under 1% of a core).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>

#include "bench/bench_support.h"
#include "door/core/door_info.h"
#include "door/input/chat.h"
#include "door/input/detect_ansi.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

constexpr std::int64_t kWaitNs = 1000000000;
std::int64_t startNs = 0;
bool escPushed = false;

// Run by the platform before each of its idle waits: the sysop presses Esc once the second is up.
void EscAfterASecond() {
  if (!escPushed && clockwork::MonotonicNs() - startNs >= kWaitNs) {
    escPushed = true;
    crt::PushKey(27);
  }
}

void Prepare(bool remote, bool ansi) {
  bench_support::DoorInRealTime();
  door.ansiGraphics = ansi ? 1 : 0;
  if (remote) {
    testing_support::CallerOnCom1(19200, ansi);
  }
  idle::AddBeforeWait(EscAfterASecond);
  escPushed = false;
}

template <class F>
void Measure(benchmark::State& state, F&& wait) {
  for (auto _ : state) {
    std::int64_t cpu0 = bench_support::CpuNs();
    long waits0 = idle::BlockingWaits();
    startNs = clockwork::MonotonicNs();
    wait();
    std::int64_t wall = clockwork::MonotonicNs() - startNs;
    std::int64_t cpu = bench_support::CpuNs() - cpu0;
    state.SetIterationTime(static_cast<double>(wall) / 1e9);
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
    state.counters["wakeups_per_s"] =
        static_cast<double>(idle::BlockingWaits() - waits0) / (static_cast<double>(wall) / 1e9);
  }
  ComClose();
  testing_support::ResetAll();
}

void BM_SplitScreenChatIdle(benchmark::State& state) {
  Prepare(true, true);
  Measure(state, [] { dos::RunDosProgram([] { ChatMode(); }); });
}

void BM_LocalChatIdle(benchmark::State& state) {
  Prepare(false, true);
  Measure(state, [] { dos::RunDosProgram([] { ChatMode(); }); });
}

void BM_LineChatIdle(benchmark::State& state) {
  Prepare(true, false);
  // The caller does not answer the ANSI request: about 3 s of that wait, then line chat until the
  // Esc, which comes at once then.
  Measure(state, [] { dos::RunDosProgram([] { ChatMode(); }); });
}

void BM_WaitRemoteCharIdle(benchmark::State& state) {
  Prepare(true, false);
  Measure(state, [] { WaitRemoteChar(1); });
}

BENCHMARK(BM_SplitScreenChatIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalChatIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineChatIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitRemoteCharIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
