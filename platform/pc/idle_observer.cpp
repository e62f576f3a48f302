#include "platform/pc/idle_observer.h"

#include "platform/pc/machine_internal.h"

namespace quenlow::pc {
namespace {

// Constant-initialised: in place before any static constructor (the host's registers itself
// from one) and before the program starts.
IdleObserver observer;

}  // namespace

namespace detail {
// The current run of polls: the program thread's (a handler's reads are not polls).
int polls = 0;
unsigned watched = 0;
int pollsBeforeWait = IdleObserver{}.pollsBeforeWait;
}  // namespace detail

using detail::polls;
using detail::watched;

void SetIdleObserver(const IdleObserver& o) {
  observer = o;
  detail::pollsBeforeWait = o.pollsBeforeWait;
}

// One look at the lines' news for each way into the machine (a port access, a poll such as a
// clock read or a key test, a wait): each look hands the door at most one look's worth of bytes,
// which its ring has room for when it has read what came before.
void ReportPoll(PollOf what) {
  detail::TakeNews();
  detail::CountPoll(what);
}

namespace detail {
void EndOfPollRun() {
  unsigned run = watched;
  polls = 0;
  watched = 0;
  if (observer.pollRun) observer.pollRun(run);
}
}  // namespace detail

void MarkPollRun(PollOf what) {
  watched |= static_cast<unsigned>(what);
}

unsigned PollRunWatched() {
  return watched;
}

void ReportActivity() {
  polls = 0;
  watched = 0;
}

void ForgetPolls() {
  polls = 0;
  watched = 0;
}

bool NewsWaiting() {
  return detail::news.wanted.load(std::memory_order_relaxed);
}

void ReportWait(int maxMs) {
  detail::TakeNews();
  if (observer.wait) observer.wait(maxMs);
}

}  // namespace quenlow::pc
