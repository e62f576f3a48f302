// Node messages: a line from another node to the receiving door's screens (sent by a forked node
// stamped with CLOCK_MONOTONIC, shown by the door with DoorWriteLn from its DoorReadKey wait;
// median and 99th percentile in milliseconds, goal under 100 ms); and what a door waiting for
// keys costs with node messages on, beside the same door without them, in the same run
// (cpu_percent: CPU time over wall time; wakeups_per_s: the idle wait's blocking waits).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "door/core/door_info.h"
#include "door/nodes/node_messages.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/testing/node_peer.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_line.h"
#include "quenlow/input.h"
#include "quenlow/output.h"
#include "testing/reset_all.h"

namespace {

constexpr int kLines = 300;
constexpr int kGapMs = 3;

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The door on node 1 with a remote caller, on the real clock; node messages in folder when set.
void Prepare(const std::string* folder) {
  bench_support::DoorInRealTime();
  ResetNodeMessagesForTest();
  door.nodeNumber = 1;
  door.userName = "Bench Caller";
  testing_support::AttachTestLine(1);
  door.comPort = 1;
  door.baudRate = 19200;
  ComOpen(1);
  ComSetup(19200, 8, 0, 1);
  if (folder) {
    DoorUseNodeMessages(*folder);
    JoinNodesIfAsked();
  }
}

void Finish() {
  ComClose();
  ResetNodeMessagesForTest();
  testing_support::ResetAll();
}

// Node 2, forked: kLines lines kGapMs apart, each its send time in nanoseconds.
pid_t StartSender(const std::string& dir, const std::string& to) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  std::string path = dir + "/2.sock";
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  socklen_t length;
  sockaddr_un self = testing_support::UnixAddress(path, length);
  if (bind(fd, reinterpret_cast<sockaddr*>(&self), length) != 0) _exit(1);
  sockaddr_un addr = testing_support::UnixAddress(to, length);
  usleep(100000);  // the door is in its wait
  for (int i = 0; i < kLines; ++i) {
    char text[32];
    int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(NowNs()));
    sendto(fd, text, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&addr), length);
    usleep(kGapMs * 1000);
  }
  _exit(0);
}

void BM_NodeMessageToScreen(benchmark::State& state) {
  testing_support::TempDir dir;
  std::string folder = dir.path() + "/nodes";
  std::vector<double> ms;
  ms.reserve(kLines);
  for (auto _ : state) {
    Prepare(&folder);
    pid_t sender = StartSender(dir.path(), folder + "/1.sock");
    std::int64_t start = NowNs();
    dos::RunDosProgram([&] {
      while (static_cast<int>(ms.size()) < kLines && NowNs() - start < 30'000'000'000) {
        DoorKey key = DoorReadKey(1000);
        if (key.kind != DoorKeyKind::kMessage) continue;
        DoorNodeMessage m;
        while (DoorTakeNodeMessage(m)) {
          DoorWriteLn(m.text);  // on both screens
          long long sent = std::atoll(std::string(m.text.view()).c_str());
          ms.push_back(static_cast<double>(NowNs() - sent) / 1e6);
          testing_support::TestLineTakeSent();
        }
      }
    });
    state.SetIterationTime(static_cast<double>(NowNs() - start) / 1e9);
    kill(sender, SIGKILL);
    waitpid(sender, nullptr, 0);
    Finish();
  }
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) {
    state.SkipWithError("no line arrived");
    return;
  }
  state.counters["lines"] = static_cast<double>(ms.size());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_NodeMessageToScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A door waiting a second for a key that never comes.
void IdleWait(benchmark::State& state, bool nodeMessages) {
  testing_support::TempDir dir;
  std::string folder = dir.path() + "/nodes";
  Prepare(nodeMessages ? &folder : nullptr);
  for (auto _ : state) {
    std::int64_t cpu0 = bench_support::CpuNs();
    long waits0 = idle::BlockingWaits();
    std::int64_t start = NowNs();
    DoorReadKey(2000);
    std::int64_t wall = NowNs() - start;
    state.SetIterationTime(static_cast<double>(wall) / 1e9);
    state.counters["cpu_percent"] =
        100.0 * static_cast<double>(bench_support::CpuNs() - cpu0) / static_cast<double>(wall);
    state.counters["wakeups_per_s"] =
        static_cast<double>(idle::BlockingWaits() - waits0) / (static_cast<double>(wall) / 1e9);
    state.counters["node_messages"] = DoorNodesJoined() ? 1 : 0;
  }
  Finish();
}

void BM_IdleWaitWithoutNodeMessages(benchmark::State& state) {
  IdleWait(state, false);
}
void BM_IdleWaitWithNodeMessages(benchmark::State& state) {
  IdleWait(state, true);
}
BENCHMARK(BM_IdleWaitWithoutNodeMessages)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWaitWithNodeMessages)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
