#include "platform/pc/idle_observer.h"

namespace pc {
namespace {

// Constant-initialised: in place before any static constructor (the host's registers itself
// from one) and before the program starts.
IdleObserver observer;

}  // namespace

void SetIdleObserver(const IdleObserver& o) {
  observer = o;
}

void ReportPoll(PollOf what) {
  if (observer.poll) observer.poll(what);
}

void ReportActivity() {
  if (observer.activity) observer.activity();
}

void ReportWait(int maxMs) {
  if (observer.wait) observer.wait(maxMs);
}

}  // namespace pc
