// How the PC model tells its host that the door is busy-polling and when it asks to wait. The
// model has no timers: a door's wait is a loop of register reads, tick-word reads and key tests.
// The host decides what that costs (on Linux: blocking in poll() after a run of polls with
// nothing new); the model only reports. Without an observer the reports go nowhere.
#pragma once

#include <cstdint>

#include "platform/pc/pc_layer.h"

namespace pc {

// What a polling read looked at (the same bits as the host's idle layer).
enum class PollOf : std::uint8_t { kState = 1, kTicks = 2, kTimeOfDay = 4 };

struct IdleObserver {
  void (*poll)(PollOf what) = nullptr;  // a read that found nothing new
  void (*activity)() = nullptr;         // something new was seen: polls run at full speed again
  void (*wait)(int maxMs) = nullptr;    // the program waits (a key read, a halt, a delay)
};

void SetIdleObserver(const IdleObserver& observer);

// For the model's own code.
void ReportPoll(PollOf what);
void ReportActivity();
void ReportWait(int maxMs);

}  // namespace pc
