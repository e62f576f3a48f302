// The machine's clock: the source of the DOS time of day, the BIOS tick word and delays.
// Real by default; tests switch to a manual clock that they move by hand, so a three-minute
// watchdog is tested in microseconds.
#pragma once

#include <cstdint>

namespace quenlow::clockwork {

// Monotonic time in nanoseconds since an arbitrary start.
std::int64_t MonotonicNs();
// Local wall-clock time of day in hundredths of a second since midnight (0 .. 8639999).
std::int32_t TimeOfDayCentis();
// The BIOS tick count: monotonic time at 1193182/65536 Hz.
std::uint32_t TickCount();

// Nanoseconds until the tick count next changes, and until the time of day's next whole second
// (how long a wait that watches them may block). 0 with the manual clock.
std::int64_t NsToNextTick();
std::int64_t NsToNextSecond();
// Nanoseconds until the time of day next reaches the start of the second secondOfDay (taken
// modulo a day): 0 while it is that second now. Reading it never moves the manual clock on.
std::int64_t NsToSecondOfDay(std::int32_t secondOfDay);

// Sleeps for ms milliseconds of this clock (moves the manual clock instead of sleeping).
void SleepMs(std::int32_t ms);

// ---- Manual clock for tests -----------------------------------------------------------------
// From now on time stands still at the given time of day until moved.
void UseManualClock(int hour, int minute, int second, int hundredths = 0);
void UseRealClock();
bool IsManual();
void AdvanceNs(std::int64_t ns);
inline void AdvanceMs(std::int64_t ms) {
  AdvanceNs(ms * 1000000);
}
inline void AdvanceSeconds(std::int64_t s) {
  AdvanceNs(s * 1000000000);
}
// Each read of the manual clock (any of the three readers above) moves it on by ns first, so a
// busy poll that waits for time to pass ends by itself. 0 turns this off.
void SetAutoAdvanceNs(std::int64_t ns);

}  // namespace quenlow::clockwork
namespace clockwork = quenlow::clockwork;
