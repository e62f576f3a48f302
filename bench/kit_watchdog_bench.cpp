// The door kit's test kit: a whole scripted door run that ends with the three-minute inactivity
// watchdog on the manual clock, start-up and exit included. The real time it takes is what a
// door author's watchdog test costs.
#include <benchmark/benchmark.h>
#include <quenlow/door.h>
#include <quenlow/testing.h>

namespace {

namespace qt = quenlow::testing;

void WaitForAKey() {
  DoorWrite("Press a key: ");
  GetKey();
}

void BM_InactivityWatchdogRun(benchmark::State& state) {
  for (auto _ : state) {
    qt::ResetDoor();
    qt::StartCaller();
    qt::SetAutoAdvanceNs(state.range(0) * 1000000);
    qt::ScriptedRun run = qt::RunScripted(WaitForAKey, {});
    if (run.exitCode != 0 || run.returned || qt::ClockSeconds() < 180.0)
      state.SkipWithError("the watchdog did not end the call");
    benchmark::DoNotOptimize(run);
  }
  qt::ResetDoor();
}
// The clock moved on by 50 ms and by 2 ms with every read.
BENCHMARK(BM_InactivityWatchdogRun)->Arg(50)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
