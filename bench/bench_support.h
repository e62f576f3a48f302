// What the benchmarks of the door's own code share: the door on the real clock with a long call
// ahead, and the clocks that time a run.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>

#include "door/core/door_info.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "testing/reset_all.h"

namespace bench_support {

// Everything at load state, then the real clock, the text window of rows 1..23 and a caller who
// came in now with 600 minutes left (no watchdog ends a run).
inline void DoorInRealTime() {
  testing_support::ResetAll();
  clockwork::UseRealClock();
  crt::Window(1, 1, 80, 23);
  dos::TimeOfDay t = dos::GetTime();
  door.timeOn = {t.hour, t.minute, t.second};
  door.minutesLeft = 600;
}

inline std::int64_t ClockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
// The process's CPU time (every thread).
inline std::int64_t CpuNs() {
  return ClockNs(CLOCK_PROCESS_CPUTIME_ID);
}

// The wall time and the process's CPU time of a run, per key: ns_per_key and cpu_ns_per_key.
struct PerKey {
  std::int64_t wall0 = ClockNs(CLOCK_MONOTONIC);
  std::int64_t cpu0 = CpuNs();
  void Report(benchmark::State& state, int keysPerIteration) const {
    double keys = static_cast<double>(state.iterations()) * keysPerIteration;
    state.counters["ns_per_key"] = static_cast<double>(ClockNs(CLOCK_MONOTONIC) - wall0) / keys;
    state.counters["cpu_ns_per_key"] = static_cast<double>(CpuNs() - cpu0) / keys;
  }
};

}  // namespace bench_support
