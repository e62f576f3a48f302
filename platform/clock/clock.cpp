// The machine's clock on Linux: CLOCK_MONOTONIC for ticks and delays, the local wall clock for
// the DOS time of day; or a manual clock that tests move by hand.
#include "platform/clock/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/clock/real_clock.h"

namespace quenlow::clockwork {
namespace {

std::atomic<bool> manual{false};
std::atomic<std::int64_t> manualNs{0};
std::atomic<std::int64_t> autoAdvanceNs{0};
std::int32_t manualStartCentis = 0;  // time of day at manualNs == 0

std::int64_t RealMonotonicNs() {
  return host::MonotonicNs();
}

std::int64_t ManualRead() {
  std::int64_t step = autoAdvanceNs.load(std::memory_order_relaxed);
  if (step) return manualNs.fetch_add(step) + step;
  return manualNs.load();
}

}  // namespace

std::int64_t MonotonicNs() {
  return manual ? ManualRead() : RealMonotonicNs();
}

std::int32_t TimeOfDayCentis() {
  if (manual) {
    std::int64_t centis = manualStartCentis + ManualRead() / 10000000;
    return static_cast<std::int32_t>(centis % 8640000);
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
         static_cast<std::int32_t>(ts.tv_nsec / 10000000);
}

std::uint32_t TickCount() {
  // 1193182 / 65536 ticks a second, about 18.2. A tick lasts 55 ms, so the coarse monotonic
  // clock (a few ms of resolution, and far cheaper to read) is plenty; the sender reads the tick
  // word for every byte.
  std::int64_t ns;
  if (manual) {
    ns = ManualRead();
  } else {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    ns = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  // In double: exact enough for years of uptime, and no 128-bit division per byte sent.
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(static_cast<double>(ns) * (1193182.0 / 65536e9)));
}

std::int64_t NsToNextTick() {
  if (manual) return 0;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  double ns = static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
  double perTick = 65536e9 / 1193182.0;
  double next = (static_cast<double>(static_cast<std::uint64_t>(ns / perTick)) + 1) * perTick;
  return static_cast<std::int64_t>(next - ns) + 1;
}

std::int64_t NsToNextSecond() {
  if (manual) return 0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return 1000000000 - ts.tv_nsec;
}

std::int64_t NsToSecondOfDay(std::int32_t secondOfDay) {
  constexpr std::int64_t kNsPerSecond = 1000000000;
  constexpr std::int32_t kSecondsPerDay = 86400;
  std::int32_t now;
  std::int64_t nsIntoSecond;
  if (manual) {
    std::int64_t ns = static_cast<std::int64_t>(manualStartCentis) * 10000000 + manualNs.load();
    now = static_cast<std::int32_t>((ns / kNsPerSecond) % kSecondsPerDay);
    nsIntoSecond = ns % kNsPerSecond;
  } else {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    now = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    nsIntoSecond = ts.tv_nsec;
  }
  std::int32_t ahead = ((secondOfDay - now) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
  if (ahead == 0) return 0;
  return ahead * kNsPerSecond - nsIntoSecond;
}

void SleepMs(std::int32_t ms) {
  if (ms <= 0) return;
  if (manual) {
    manualNs += static_cast<std::int64_t>(ms) * 1000000;
    return;
  }
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // A signal cuts the sleep short: sleep the rest. Any other failure ends it (it cannot get
  // better by trying again).
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void UseManualClock(int hour, int minute, int second, int hundredths) {
  manualStartCentis = ((hour * 60 + minute) * 60 + second) * 100 + hundredths;
  manualNs = 0;
  autoAdvanceNs = 0;
  manual = true;
}

void UseRealClock() {
  manual = false;
  autoAdvanceNs = 0;
}

bool IsManual() {
  return manual;
}

void AdvanceNs(std::int64_t ns) {
  manualNs += ns;
}

void SetAutoAdvanceNs(std::int64_t ns) {
  autoAdvanceNs = ns;
}

}  // namespace quenlow::clockwork
