// Sending: 1 MB through ComSendChar to a TCP reader on loopback. Reports the door's CPU time a
// byte (main thread alone, and the whole process with the line thread) and the bytes each
// system call carried.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/host/line/lines.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

constexpr std::int64_t kBytes = 1 << 20;

void SendMegabyte(benchmark::State& state) {
  testing_support::ResetAll();
  clockwork::UseRealClock();
  int callerFd = line_test::OpenTcpDoorLine(",raw");
  ComSetup(115200, 8, 0, 1);
  std::atomic<bool> done{false};
  // Keeps draining the socket so that a full buffer does not hold up the sender. The 10 ms poll
  // limit lets the thread notice done even when no data arrives.
  std::thread reader([&] {
    char buf[65536];
    while (!done.load()) {
      pollfd p{callerFd, POLLIN, 0};
      if (poll(&p, 1, 10) > 0 && read(callerFd, buf, sizeof buf) <= 0) break;
    }
  });
  // The counters are running totals, so the results are differences from here.
  long calls0 = host::LineWriteCalls(), bytes0 = host::LineBytesWritten();
  for (auto _ : state) {
    for (std::int64_t i = 0; i < kBytes; ++i) ComSendChar(static_cast<std::uint8_t>(i));
  }
  // The last bytes may still be queued when the loop ends; the counters are read only after they
  // have been written, outside the timed part.
  host::FlushLines();
  line_test::WaitUntil([&] {
    return host::LineBytesWritten() - bytes0 >= kBytes * static_cast<long>(state.iterations());
  });
  long calls = host::LineWriteCalls() - calls0, bytes = host::LineBytesWritten() - bytes0;
  state.SetBytesProcessed(state.iterations() * kBytes);
  // The inverted rate is CPU seconds per byte: 20 MiB in 0.2 s gives about 9.5e-9.
  state.counters["ns_per_byte"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBytes),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_syscall"] = calls ? static_cast<double>(bytes) / calls : 0;
  // The reader must have stopped before its descriptor is closed below.
  done = true;
  reader.join();
  ComClose();
  host::CloseLines();
  close(callerFd);
  testing_support::ResetAll();
}
BENCHMARK(SendMegabyte)->Unit(benchmark::kMillisecond)->Iterations(20);
// The process figure includes the reader thread's CPU time too.
BENCHMARK(SendMegabyte)
    ->Name("SendMegabyte/process_cpu")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
