// Line input: what DoorReadLine costs per key, through the scripted caller's line (the UART, its
// receive interrupt, the key wait, the echo on both screens) and over a real socket line (the
// line's thread too), and the heap allocations DoorReadLine makes once the door runs (goal: 0).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "door/core/door_info.h"
#include "door/input/line_input.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/line/lines.h"
#include "platform/testing/counting_allocator.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

using testing_support::allocations;
using testing_support::counting;

// A line as a caller types it: 60 characters, two mistakes rubbed out, Enter as CR LF.
const std::string kTyped =
    "The quick brown fox jumps over the lazy dog, twice or thricx\by\b\x7f"
    "e!\r\n";
constexpr int kKeys = 67;

void Prepare(bool ansi) {
  testing_support::ResetAll();
  clockwork::UseRealClock();
  crt::Window(1, 1, 80, 23);
  dos::TimeOfDay t = dos::GetTime();
  door.timeOn = {t.hour, t.minute, t.second};
  door.minutesLeft = 600;
  door.ansiGraphics = ansi ? 1 : 0;
  door.comPort = 1;
  door.baudRate = 38400;
}

std::int64_t Ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The wall time and the process's CPU time (every thread) of a run of lines, per key.
struct PerKey {
  std::int64_t wall0 = Ns(CLOCK_MONOTONIC);
  std::int64_t cpu0 = Ns(CLOCK_PROCESS_CPUTIME_ID);
  void Report(benchmark::State& state) const {
    double keys = static_cast<double>(state.iterations()) * kKeys;
    state.counters["ns_per_key"] = static_cast<double>(Ns(CLOCK_MONOTONIC) - wall0) / keys;
    state.counters["cpu_ns_per_key"] =
        static_cast<double>(Ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / keys;
  }
};

// The scripted caller: the time covers the caller's bytes entering the UART (its interrupt moves
// them into the door's ring), every key's wait, edit and echo, and taking the echo away.
void BM_ReadLineScriptedCaller(benchmark::State& state) {
  auto echo = static_cast<LineEcho>(state.range(0));
  Prepare(true);
  testing_support::CallerOnCom1(38400, true);
  PerKey perKey;
  for (auto _ : state) {
    crt::GotoXY(1, 10);
    testing_support::TestLineReceive(kTyped);
    Str255 line = DoorReadLine(70, echo);
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(testing_support::TestLineTakeSent());
  }
  perKey.Report(state);
  ComClose();
  testing_support::ResetAll();
}
BENCHMARK(BM_ReadLineScriptedCaller)
    ->ArgName("echo")
    ->Arg(static_cast<int>(LineEcho::kShow))
    ->Arg(static_cast<int>(LineEcho::kMask));

// A real line: the caller's bytes over a loopback socket, read by the line's thread; the echo
// read back by the caller. Allocations are counted over every DoorReadLine, in every thread.
void BM_ReadLineSocketLine(benchmark::State& state) {
  Prepare(true);
  int callerFd = line_test::OpenTcpDoorLine(",raw");
  if (callerFd < 0) {
    state.SkipWithError("no line");
    return;
  }
  long counted = 0;
  char drain[65536];
  PerKey perKey;
  for (auto _ : state) {
    crt::GotoXY(1, 10);
    line_test::SendAll(callerFd, kTyped);
    allocations = 0;
    counting = true;
    Str255 line = DoorReadLine(70);
    counting = false;
    counted += allocations.load();
    benchmark::DoNotOptimize(line);
    while (recv(callerFd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
  }
  perKey.Report(state);
  state.counters["allocs_after_start"] = static_cast<double>(counted);
  ComClose();
  host::CloseLines();
  close(callerFd);
  testing_support::ResetAll();
}
BENCHMARK(BM_ReadLineSocketLine)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
