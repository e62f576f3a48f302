// The shared text file: one record per line, appended whole under an exclusive lock, read under
// a shared lock, so a reader never meets half a line and two nodes never mix theirs. Lines end
// in CR LF as the door's other text files; LF alone is read as a line end too.
#include "quenlow/shared_file.h"

#include <cstdint>
#include <string_view>

#include "door/input/guarded_wait.h"
#include "platform/clock/clock.h"
#include "platform/dos.h"

namespace {

constexpr int kChunk = 4096;
// The part of the file being looked at (the door has one thread).
char chunk[kChunk];

// A line and its end, sent in one write.
struct Record {
  char bytes[Str255::kMax + 2];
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

// The offset where the last `count` lines of [0, end) start; `end` excludes the final line end.
bool StartOfLastLines(dos::SharedFile& f, std::int64_t end, int count, std::int64_t& start) {
  int found = 0;
  std::int64_t pos = end;
  while (pos > 0) {
    int n = pos < kChunk ? static_cast<int>(pos) : kChunk;
    pos -= n;
    int got = dos::ShareReadAt(f, pos, chunk, n);
    if (got != n) {
      if (got >= 0) f.reason = "the file was cut short while it was read";
      return false;
    }
    for (int i = n - 1; i >= 0; --i) {
      if (chunk[i] == '\n' && ++found == count) {
        start = pos + i + 1;
        return true;
      }
    }
  }
  start = 0;
  return true;
}

// Splits [start, end) into lines (LF ends one, a CR before it is dropped, a longer line is cut
// to 255 bytes); at most `count`.
bool SplitLines(dos::SharedFile& f, std::int64_t start, std::int64_t end, Str255* lines, int count,
                int& n) {
  n = 0;
  Str255 line;
  std::int64_t pos = start;
  while (pos < end) {
    int want = end - pos < kChunk ? static_cast<int>(end - pos) : kChunk;
    int got = dos::ShareReadAt(f, pos, chunk, want);
    if (got <= 0) return got == 0;  // a file cut short by a program that takes no lock
    for (int i = 0; i < got; ++i) {
      if (chunk[i] != '\n') {
        line.push_back(chunk[i]);
        continue;
      }
      if (!line.empty() && line.last() == '\r') line.truncate(line.size() - 1);
      if (n < count) lines[n++] = line;
      line.clear();
    }
    pos += got;
  }
  if (!line.empty() && line.last() == '\r') line.truncate(line.size() - 1);
  if (n < count) lines[n++] = line;  // the last line, whose end was left out
  return true;
}

}  // namespace

bool SharedFileAppendLine(const Str255& path, const Str255& line, SharedFileError& error) {
  error = SharedFileError{};
  // One call is one record: a CR or LF inside the text would split it into two lines.
  Record record;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    record.bytes[record.n++] = (c == '\r' || c == '\n') ? ' ' : c;
  }
  record.bytes[record.n++] = '\r';
  record.bytes[record.n++] = '\n';

  dos::SharedFile f;
  if (!dos::ShareOpen(f, path, dos::ShareMode::kAppend))
    return Failed(error, "cannot append to ", path, f);
  bool ok = LockUnderGuard(f, true) && dos::ShareAppend(f, record.bytes, record.n);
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
    std::int64_t start = 0;
    ok = ok && StartOfLastLines(f, end, count, start) && SplitLines(f, start, end, lines, count, n);
  }
  if (!ok) {
    Failed(error, "cannot read ", path, f);
    n = -1;
  }
  dos::ShareUnlock(f);
  dos::ShareClose(f);
  return n;
}
