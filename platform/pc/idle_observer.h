// How the PC model tells its host that the door is busy-polling and when it asks to wait. The
// model has no timers: a door's wait is a loop of register reads, tick-word reads and key tests.
// The host decides what that costs (on Linux: blocking in poll() after a run of polls with
// nothing new); the model only reports. Without an observer the reports go nowhere.
#pragma once

#include <cstdint>

#include "platform/pc/pc_layer.h"

namespace quenlow::pc {

// What a polling read looked at (the same bits as the host's idle layer).
// kDue marks a run in which the waiting loop noted its next due moment (no read, no poll).
enum class PollOf : std::uint8_t { kState = 1, kTicks = 2, kTimeOfDay = 4, kDue = 8 };

struct IdleObserver {
  // A run of polls that found nothing new, long enough to wait on: what the run read (PollOf
  // bits). The model counts the run itself, so a poll or a sign of activity costs no call.
  void (*pollRun)(unsigned what) = nullptr;
  void (*wait)(int maxMs) = nullptr;  // the program waits (a key read, a halt, a delay)
  int pollsBeforeWait = 50;           // the run's length
};

// Filled in by: the host's idle waits (idle.cpp, through host::StartMachine) and the UART check
// (platform/testing/uart_ways.cpp).
void SetIdleObserver(const IdleObserver& observer);

// A polling read that found nothing new (the model's own, and the host's clock reads).
void ReportPoll(PollOf what);
// Marks the current run (kDue) without counting a poll; forgotten with the run.
void MarkPollRun(PollOf what);
// What the current run has read or been marked with (PollOf bits).
unsigned PollRunWatched();
// Something new was seen: polls run at full speed again.
void ReportActivity();
// The run is over without activity (the host waited).
void ForgetPolls();
void ReportWait(int maxMs);
// The lines have news the program thread has not taken yet (RequestService): a wait that would
// block returns instead, so that its next look takes them.
bool NewsWaiting();

}  // namespace quenlow::pc
namespace pc = quenlow::pc;
