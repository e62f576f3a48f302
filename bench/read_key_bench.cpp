// Decoded keys: what DoorReadKey costs per key, a plain key and a cursor key's sequence
// (ESC [ A), through the scripted caller's line (the UART, its receive interrupt, the guarded
// wait, the decoder) and over a real socket line (the line's thread too), and the heap
// allocations DoorReadKey makes once the door runs (goal: 0).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "bench/bench_support.h"
#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/line/lines.h"
#include "platform/testing/counting_allocator.h"
#include "platform/testing/test_line.h"
#include "quenlow/input.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

using testing_support::allocations;
using testing_support::counting;

constexpr int kKeys = 64;  // keys a round

// kKeys plain keys, or kKeys Up keys as xterm sends them.
std::string Typed(bool sequences) {
  std::string s;
  for (int i = 0; i < kKeys; ++i) s += sequences ? "\x1b[A" : "a";
  return s;
}

void Prepare() {
  bench_support::DoorInRealTime();
  door.comPort = 1;
  door.baudRate = 38400;
}

bool ReadRound(benchmark::State& state, DoorKeyKind expected) {
  for (int i = 0; i < kKeys; ++i) {
    DoorKey key = DoorReadKey(-1);
    if (key.kind != expected) {
      state.SkipWithError("a key came out wrong");
      return false;
    }
    benchmark::DoNotOptimize(key);
  }
  return true;
}

void BM_ReadKeyScriptedCaller(benchmark::State& state) {
  bool sequences = state.range(0) != 0;
  DoorKeyKind expected = sequences ? DoorKeyKind::kUp : DoorKeyKind::kChar;
  std::string typed = Typed(sequences);
  Prepare();
  testing_support::AttachTestLine(1);
  ComOpen(1);
  ComSetup(38400, 8, 0, 1);
  bench_support::PerKey perKey;
  for (auto _ : state) {
    testing_support::TestLineReceive(typed);
    if (!ReadRound(state, expected)) break;
  }
  perKey.Report(state, kKeys);
  ComClose();
  testing_support::ResetAll();
}
BENCHMARK(BM_ReadKeyScriptedCaller)->ArgName("sequence")->Arg(0)->Arg(1);

// A real line: the caller's bytes over a loopback socket, read by the line's thread.
// Allocations are counted over every DoorReadKey, in every thread.
void BM_ReadKeySocketLine(benchmark::State& state) {
  bool sequences = state.range(0) != 0;
  DoorKeyKind expected = sequences ? DoorKeyKind::kUp : DoorKeyKind::kChar;
  std::string typed = Typed(sequences);
  Prepare();
  int callerFd = line_test::OpenTcpDoorLine(",raw");
  if (callerFd < 0) {
    state.SkipWithError("no line");
    return;
  }
  long counted = 0;
  bench_support::PerKey perKey;
  for (auto _ : state) {
    line_test::SendAll(callerFd, typed);
    allocations = 0;
    counting = true;
    bool ok = ReadRound(state, expected);
    counting = false;
    counted += allocations.load();
    if (!ok) break;
  }
  perKey.Report(state, kKeys);
  state.counters["allocs_after_start"] = static_cast<double>(counted);
  ComClose();
  host::CloseLines();
  close(callerFd);
  testing_support::ResetAll();
}
BENCHMARK(BM_ReadKeySocketLine)->ArgName("sequence")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
