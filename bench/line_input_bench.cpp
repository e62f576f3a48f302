// Line input: what DoorReadLine costs per key, through the scripted caller's line (the UART, its
// receive interrupt, the key wait, the echo on both screens) and over a real socket line (the
// line's thread too), and the heap allocations DoorReadLine makes once the door runs (goal: 0).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "bench/bench_support.h"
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
  bench_support::DoorInRealTime();
  door.ansiGraphics = ansi ? 1 : 0;
  door.comPort = 1;
  door.baudRate = 38400;
}

// The scripted caller: the time covers the caller's bytes entering the UART (its interrupt moves
// them into the door's ring), every key's wait, edit and echo, and taking the echo away.
void BM_ReadLineScriptedCaller(benchmark::State& state) {
  auto echo = static_cast<LineEcho>(state.range(0));
  Prepare(true);
  testing_support::CallerOnCom1(38400, true);
  bench_support::PerKey perKey;
  for (auto _ : state) {
    crt::GotoXY(1, 10);
    testing_support::TestLineReceive(kTyped);
    Str255 line = DoorReadLine(70, echo);
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(testing_support::TestLineTakeSent());
  }
  perKey.Report(state, kKeys);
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
  bench_support::PerKey perKey;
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
  perKey.Report(state, kKeys);
  state.counters["allocs_after_start"] = static_cast<double>(counted);
  ComClose();
  host::CloseLines();
  close(callerFd);
  testing_support::ResetAll();
}
BENCHMARK(BM_ReadLineSocketLine)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
