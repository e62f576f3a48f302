#include "platform/pc/idle_observer.h"

namespace pc {
namespace {

// Constant-initialised: in place before any static constructor (the host's registers itself
// from one) and before the program starts.
IdleObserver observer;

// The current run of polls: the main flow's alone (a handler's reads are not polls).
int polls = 0;
unsigned watched = 0;

}  // namespace

void SetIdleObserver(const IdleObserver& o) {
  observer = o;
}

void ReportPoll(PollOf what) {
  watched |= static_cast<unsigned>(what);
  if (++polls < observer.pollsBeforeWait) return;
  unsigned run = watched;
  polls = 0;
  watched = 0;
  if (observer.pollRun) observer.pollRun(run);
}

void ReportActivity() {
  polls = 0;
  watched = 0;
}

void ForgetPolls() {
  polls = 0;
  watched = 0;
}

void ReportWait(int maxMs) {
  if (observer.wait) observer.wait(maxMs);
}

}  // namespace pc
