// Idle waits on Linux: poll() on the door's input descriptors and a wake-up eventfd.
#include "platform/idle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/clock/clock.h"
#include "platform/host/process/startup_fault.h"
#include "platform/host/process/startup_memory.h"
#include "platform/pc/idle_observer.h"

namespace quenlow::idle {
namespace {

constexpr int kMaxFds = 8;
constexpr int kMaxBeforeWait = 8;
// Polls in a row with nothing new before a poll blocks, and the longest it then blocks. A key
// or a received byte ends the block at once, so this costs no latency.
constexpr int kEmptyPollsBeforeWait = 50;
constexpr int kPollWaitMs = 1000;
// A clock's change is waited for this much past its moment: the tick word comes from the coarse
// monotonic clock, which moves in steps of a few milliseconds.
constexpr std::int64_t kClockSlackNs = 2000000;

// The wait's tables belong to the program thread (every registration and every wait runs
// there); another thread only ends a wait, through WakeUp's eventfd.
int fds[kMaxFds];
void (*handlers[kMaxFds])();  // nullptr for a plain descriptor
int fdCount = 0;
void (*beforeWait[kMaxBeforeWait])();
int beforeWaitCount = 0;
constexpr int kMaxDeadlines = 6;
std::int64_t (*deadlines[kMaxDeadlines])();
int deadlineCount = 0;
std::atomic<int> wakeFd{-1};
bool inWait = false;
std::atomic<long> blockingWaits{0};
// The nearest due moment the waiting loop's current pass noted, ns from its note; -1 for none.
std::int64_t passDueNs = -1;
// The longest a noted moment holds a wait: anything further is looked at again by then.
constexpr std::int64_t kMaxDueWaitNs = 300LL * 1000000000;
bool manualWaitsAdvance = false;

// Milliseconds of a wait until a noted moment, a little past it (so that the second it waits
// for has begun when it wakes), rounded up.
int DueWaitMs(std::int64_t ns) {
  if (ns > kMaxDueWaitNs) ns = kMaxDueWaitNs;
  return static_cast<int>((ns + kClockSlackNs + 999999) / 1000000);
}

int WakeDescriptor() {
  int fd = wakeFd.load();
  if (fd >= 0) return fd;
  int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  int expected = -1;
  if (!wakeFd.compare_exchange_strong(expected, made)) {
    close(made);
    return expected;
  }
  return made;
}

}  // namespace

void AddFdWithHandler(int fd, void (*onReady)()) {
  for (int i = 0; i < fdCount; ++i)
    if (fds[i] == fd) return;
  if (fdCount >= kMaxFds) host::RegistrationPastCap("idle wait descriptors", kMaxFds);
  handlers[fdCount] = onReady;
  fds[fdCount++] = fd;
}

void AddFd(int fd) {
  AddFdWithHandler(fd, nullptr);
}

void RemoveFd(int fd) {
  for (int i = 0; i < fdCount; ++i) {
    if (fds[i] == fd) {
      --fdCount;
      fds[i] = fds[fdCount];
      handlers[i] = handlers[fdCount];
      return;
    }
  }
}

void WakeUp() {
  std::uint64_t one = 1;
  ssize_t n = write(WakeDescriptor(), &one, sizeof one);
  (void)n;  // a full counter already wakes the waiter
}

void AddBeforeWait(void (*fn)()) {
  for (int i = 0; i < beforeWaitCount; ++i)
    if (beforeWait[i] == fn) return;
  if (beforeWaitCount >= kMaxBeforeWait)
    host::RegistrationPastCap("works before a wait", kMaxBeforeWait);
  beforeWait[beforeWaitCount++] = fn;
}

void AddDeadline(std::int64_t (*nsUntilDue)()) {
  for (int i = 0; i < deadlineCount; ++i)
    if (deadlines[i] == nsUntilDue) return;
  if (deadlineCount >= kMaxDeadlines) host::RegistrationPastCap("wait deadlines", kMaxDeadlines);
  deadlines[deadlineCount++] = nsUntilDue;
}

int WaitLimitMs(int max_ms) {
  for (int i = 0; i < deadlineCount; ++i) {
    std::int64_t ns = deadlines[i]();
    if (ns < 0) continue;
    // Rounded up, so that the work is due when the wait ends, not a moment after.
    std::int64_t ms = (ns + 999999) / 1000000;
    if (ms < max_ms) max_ms = static_cast<int>(ms);
  }
  return max_ms;
}

void Wait(int max_ms) {
  pc::ForgetPolls();
  passDueNs = -1;      // the wait ends the pass that noted it
  if (inWait) return;  // a before-wait work that polls must not wait again
  inWait = true;
  for (int i = 0; i < beforeWaitCount; ++i) beforeWait[i]();
  inWait = false;
  if (max_ms <= 0) return;
  if (clockwork::IsManual()) {
    if (!manualWaitsAdvance) return;
    max_ms = WaitLimitMs(max_ms);
    if (max_ms <= 0 || pc::NewsWaiting()) return;
    blockingWaits.fetch_add(1, std::memory_order_relaxed);
    clockwork::AdvanceMs(max_ms);
    return;
  }
  max_ms = WaitLimitMs(max_ms);
  if (max_ms <= 0 || pc::NewsWaiting()) return;
  blockingWaits.fetch_add(1, std::memory_order_relaxed);

  pollfd set[kMaxFds + 1];
  void (*onReady[kMaxFds + 1])();
  int n = 0;
  onReady[n] = nullptr;
  set[n++] = {WakeDescriptor(), POLLIN, 0};
  {
    for (int i = 0; i < fdCount; ++i) {
      onReady[n] = handlers[i];
      set[n++] = {fds[i], POLLIN, 0};
    }
  }
  host::BeforeLongWait(max_ms);
  int r = poll(set, static_cast<nfds_t>(n), max_ms);
  if (r > 0 && (set[0].revents & POLLIN)) {
    std::uint64_t count;
    while (read(set[0].fd, &count, sizeof count) > 0) {
    }
  }
  if (r > 0) {
    for (int i = 1; i < n; ++i)
      if (onReady[i] && set[i].revents) onReady[i]();
  }
  // A descriptor that reports an error or hang-up stays ready; its owner notices and removes it.
  // Until then, this wait must not spin: sleep out the deadline for such a descriptor.
  if (r > 0) {
    for (int i = 1; i < n; ++i) {
      if ((set[i].revents & (POLLERR | POLLNVAL)) && !(set[i].revents & POLLIN)) {
        poll(nullptr, 0, max_ms);
        break;
      }
    }
  }
}

int PollWaitMs(unsigned what, std::int64_t nsToNextTick, std::int64_t nsToNextSecond,
               std::int64_t nsToDue) {
  std::int64_t ns = static_cast<std::int64_t>(kPollWaitMs) * 1000000;
  bool due = (what & static_cast<unsigned>(Poll::kDue)) && nsToDue >= 0;
  // The loop said when the next thing it checks can change: nothing it reads (state, whose
  // changes wake the wait, or the time of day) needs a look before then.
  if (due) ns = std::min(nsToDue, kMaxDueWaitNs) + kClockSlackNs;
  if ((what & static_cast<unsigned>(Poll::kTicks)) && nsToNextTick + kClockSlackNs < ns)
    ns = nsToNextTick + kClockSlackNs;
  if (!due && (what & static_cast<unsigned>(Poll::kTimeOfDay)) &&
      nsToNextSecond + kClockSlackNs < ns)
    ns = nsToNextSecond + kClockSlackNs;
  return static_cast<int>((ns + 999999) / 1000000);
}

void NoteDue(std::int64_t nsFromNow) {
  if (nsFromNow < 0) nsFromNow = 0;
  bool sameRun = pc::PollRunWatched() & static_cast<unsigned>(Poll::kDue);
  if (!sameRun || passDueNs < 0 || nsFromNow < passDueNs) passDueNs = nsFromNow;
  pc::MarkPollRun(pc::PollOf::kDue);
}

void WaitUntilDue(int max_ms) {
  // A note made before something new was seen belongs to a pass that is over.
  bool noted = passDueNs >= 0 && (pc::PollRunWatched() & static_cast<unsigned>(Poll::kDue));
  Wait(noted ? DueWaitMs(passDueNs) : max_ms);
}

void SetManualWaitsAdvanceForTest(bool on) {
  manualWaitsAdvance = on;
}

// The PC model counts each run of polls (its own reads and these); a run long enough ends here.
void NotePoll(Poll what) {
  pc::ReportPoll(static_cast<pc::PollOf>(what));
}

void NoteActivity() {
  pc::ReportActivity();
}

long BlockingWaits() {
  return blockingWaits.load();
}

// A run of polls with nothing new: wait, no longer than the next change of a clock it read.
void RunOfPolls(unsigned watched) {
  Wait(PollWaitMs(watched, clockwork::NsToNextTick(), clockwork::NsToNextSecond(), passDueNs));
}

static_assert(static_cast<int>(pc::PollOf::kState) == static_cast<int>(Poll::kState) &&
              static_cast<int>(pc::PollOf::kTicks) == static_cast<int>(Poll::kTicks) &&
              static_cast<int>(pc::PollOf::kTimeOfDay) == static_cast<int>(Poll::kTimeOfDay) &&
              static_cast<int>(pc::PollOf::kDue) == static_cast<int>(Poll::kDue));

bool ObserveTheMachine() {
  pc::IdleObserver o;
  o.pollRun = RunOfPolls;
  o.wait = Wait;
  o.pollsBeforeWait = kEmptyPollsBeforeWait;
  pc::SetIdleObserver(o);
  return true;
}

void StartObservingTheMachine() {
  ObserveTheMachine();
}

void ResetForTest() {
  fdCount = 0;
  beforeWaitCount = 0;
  deadlineCount = 0;
  pc::ForgetPolls();
  inWait = false;
  passDueNs = -1;
  manualWaitsAdvance = false;
  ObserveTheMachine();
}

}  // namespace quenlow::idle
