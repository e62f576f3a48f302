// The shared text file: one record per line, appended whole under an exclusive lock, read under
// a shared lock, so a reader never meets half a line and two nodes never mix theirs. Lines end
// in CR LF as the door's other text files; LF alone is read as a line end too.
#include "quenlow/shared_file.h"

#include <cstdint>
#include <string_view>

#include "door/input/guarded_wait.h"
#include "platform/clock/clock.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

constexpr int kChunk = 4096;
// How far back from the end a reader looks for the lines' starts: a line that starts further
// back is cut to the part inside (lines are cut to 255 bytes anyway), and a file without line
// ends costs one span, not a read of the whole file under the lock.
constexpr std::int64_t kBackSpan = 1 << 20;
// The part of the file being looked at (the door has one thread).
char chunk[kChunk];

// A line end to close a last line left without one, then a line and its end, in one write.
struct Record {
  char bytes[2 + Str255::kMax + 2];
  int n = 0;
};

// The longest pause between tries at a lock another node holds, on the door's clock; the lock
// is tried again on every pass of the wait too, so it is taken as soon as it is free.
constexpr std::int32_t kLockRetryMs = 5;

struct LockTry {
  dos::SharedFile* f;
  bool exclusive;
  dos::ShareTry got;
};

bool LockTaken(void* context) {
  LockTry& t = *static_cast<LockTry*>(context);
  t.got = dos::ShareTryLock(*t.f, t.exclusive);
  return t.got != dos::ShareTry::kBusy;
}

// The lock, waited for inside the call's guard: carrier, the time limit, inactivity and the
// sysop's keys are served between tries. A call that must end meanwhile closes the file first
// (nothing was written) and then ends. Gives up after dos::ShareLockWaitMs().
bool LockUnderGuard(dos::SharedFile& f, bool exclusive) {
  LockTry t{&f, exclusive, dos::ShareTryLock(f, exclusive)};
  std::int64_t endNs = clockwork::MonotonicNs() + std::int64_t{dos::ShareLockWaitMs()} * 1000000;
  const GuardPolicy between{HotKeys::kAct, OnCallEnd::kReport, WaitFor::kTime};
  while (t.got == dos::ShareTry::kBusy) {
    if (clockwork::MonotonicNs() >= endNs) return false;  // f.reason: another node keeps it
    if (GuardedWait(kLockRetryMs, between, LockTaken, &t).end == WaitEnd::kMustEnd) {
      dos::ShareClose(f);
      EndPendingCall();
    }
  }
  return t.got == dos::ShareTry::kLocked;
}

bool Failed(SharedFileError& error, std::string_view what, const Str255& path,
            const dos::SharedFile& f) {
  error.failed = true;
  error.text = what;
  error.text.append(path);
  error.text.append(": ");
  error.text.append(f.reason);
  return false;
}

// One line as it is found reading backward: its bytes go into a ring in the order met (its last
// byte first), so that when its start is reached the ring holds its first bytes, which are what
// a line cut to 255 bytes keeps.
struct BackwardLine {
  char ring[Str255::kMax + 1];  // one more than kept: the CR dropped from a line's end
  std::int64_t length = 0;
  bool endsInCr = false;
  void Add(char c) {
    if (length == 0) endsInCr = c == '\r';
    ring[length % static_cast<std::int64_t>(sizeof ring)] = c;
    ++length;
  }
  // The line in file order, without the CR before its end, cut to 255 bytes.
  Str255 Take() {
    constexpr auto kRing = static_cast<std::int64_t>(sizeof ring);
    std::int64_t n = length;
    if (n > 0 && endsInCr) --n;
    Str255 line;
    for (std::int64_t i = 0; i < n && i < static_cast<std::int64_t>(Str255::kMax); ++i)
      line.push_back(ring[(length - 1 - i) % kRing]);
    length = 0;
    return line;
  }
};

// The last `count` lines of [0, end), `end` excluding the final line end, newest first into
// lines[count - 1] downward; n is how many. Each byte of at most kBackSpan is read once.
bool ReadLinesBackward(dos::SharedFile& f, std::int64_t end, Str255* lines, int count, int& n) {
  n = 0;
  BackwardLine line;
  std::int64_t floor = end > kBackSpan ? end - kBackSpan : 0;
  std::int64_t pos = end;
  while (pos > floor) {
    int want = pos - floor < kChunk ? static_cast<int>(pos - floor) : kChunk;
    pos -= want;
    int got = dos::ShareReadAt(f, pos, chunk, want);
    if (got != want) {
      if (got >= 0) f.reason = "the file was cut short while it was read";
      return false;
    }
    for (int i = want - 1; i >= 0; --i) {
      if (chunk[i] != '\n') {
        line.Add(chunk[i]);
        continue;
      }
      lines[count - 1 - n++] = line.Take();
      if (n == count) return true;
    }
  }
  // The start of the file ends the first line; the span's start cuts a longer one.
  lines[count - 1 - n++] = line.Take();
  return true;
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

bool SharedFileAppendLine(const Str255& path, const Str255& line, SharedFileError& error) {
  error = SharedFileError{};
  // One call is one record: a CR or LF inside the text would split it into two lines.
  dos::SharedFile f;
  if (!dos::ShareOpen(f, path, dos::ShareMode::kAppend))
    return Failed(error, "cannot append to ", path, f);
  Record record;
  bool ok = LockUnderGuard(f, true);
  // Under the lock, so the end looked at is the end written after: a last line another program
  // left without its end would otherwise take this record into it.
  std::int64_t size = 0;
  ok = ok && dos::ShareSize(f, size);
  if (ok && size > 0) {
    char last = 0;
    ok = dos::ShareReadAt(f, size - 1, &last, 1) == 1;
    if (ok && last != '\n') {
      record.bytes[record.n++] = '\r';
      record.bytes[record.n++] = '\n';
    }
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    record.bytes[record.n++] = (c == '\r' || c == '\n') ? ' ' : c;
  }
  record.bytes[record.n++] = '\r';
  record.bytes[record.n++] = '\n';
  ok = ok && dos::ShareAppend(f, record.bytes, record.n);
  if (!ok) Failed(error, "cannot append to ", path, f);
  dos::ShareUnlock(f);
  dos::ShareClose(f);
  return ok;
}

int SharedFileReadLastLines(const Str255& path, Str255* lines, int count, SharedFileError& error) {
  error = SharedFileError{};
  if (count <= 0) return 0;
  dos::SharedFile f;
  if (!dos::ShareOpen(f, path, dos::ShareMode::kRead)) {
    if (f.missing) return 0;
    Failed(error, "cannot read ", path, f);
    return -1;
  }
  int n = 0;
  std::int64_t size = 0;
  bool ok = LockUnderGuard(f, false) && dos::ShareSize(f, size);
  if (ok && size > 0) {
    // The final line end closes the last line; it does not start an empty one after it.
    std::int64_t end = size;
    char last = 0;
    ok = dos::ShareReadAt(f, size - 1, &last, 1) == 1;
    if (ok && last == '\n') --end;
    ok = ok && ReadLinesBackward(f, end, lines, count, n);
    // Oldest first, from the top of the array.
    for (int i = 0; ok && i < n; ++i) lines[i] = lines[count - n + i];
  }
  if (!ok) {
    Failed(error, "cannot read ", path, f);
    n = -1;
  }
  dos::ShareUnlock(f);
  dos::ShareClose(f);
  return n;
}
