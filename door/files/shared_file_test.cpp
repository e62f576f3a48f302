// The shared text file as a door program uses it: lines appended whole by any number of nodes at
// once, the last lines read back oldest first, and clear reasons when the file cannot be used.
#include "quenlow/shared_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/process/signals.h"
#include "platform/idle.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

using testing_support::ReadWholeFile;

class SharedTextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    door.timeOn = TimeOn{12, 0, 0};  // a call under way since the clock's 12:00
    setenv("DOOR_DRIVE_Q", dir.path().c_str(), 1);
    path = dir.path() + "/wall.txt";
  }
  void TearDown() override {
    unsetenv("DOOR_DRIVE_Q");
    testing_support::ResetAll();
  }
  // The last `count` lines as texts, or the error's text.
  std::vector<std::string> Last(int count, const std::string& name) {
    Str255 lines[300];
    SharedFileError error;
    int n = SharedFileReadLastLines(Str255(name), lines, count, error);
    EXPECT_EQ(n < 0, error.failed);
    if (n < 0) return {"error: " + error.text.str()};
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(lines[i].str());
    return out;
  }
  std::vector<std::string> Last(int count) { return Last(count, path); }

  testing_support::TempDir dir;
  std::string path;
};

using Lines = std::vector<std::string>;

TEST_F(SharedTextFile, AppendedLinesReadBackOldestFirst) {
  SharedFileError error;
  for (const char* line : {"Al: hello", "Bo: hi there", "", "Cy: third"})
    ASSERT_TRUE(SharedFileAppendLine(Str255(path), line, error)) << error.text.str();
  EXPECT_FALSE(error.failed);
  EXPECT_EQ(ReadWholeFile(path), "Al: hello\r\nBo: hi there\r\n\r\nCy: third\r\n");
  EXPECT_EQ(Last(2), (Lines{"", "Cy: third"}));
  EXPECT_EQ(Last(10), (Lines{"Al: hello", "Bo: hi there", "", "Cy: third"}));
  EXPECT_EQ(Last(0), Lines{});
}

TEST_F(SharedTextFile, ADosNameReachesTheSameFile) {
  SharedFileError error;
  ASSERT_TRUE(SharedFileAppendLine("Q:\\WALL.TXT", "by DOS name", error)) << error.text.str();
  ASSERT_TRUE(SharedFileAppendLine(Str255(dir.path() + "/WALL.TXT"), "by Linux path", error));
  EXPECT_EQ(Last(5, "q:\\wall.txt"), (Lines{"by DOS name", "by Linux path"}));
}

struct ReadCase {
  const char* name;
  std::string content;
  int count;
  Lines lines;
};

TEST_F(SharedTextFile, LineEndsAsTheyComeInFilesOfEveryKind) {
  std::string longLine(300, 'L');
  const ReadCase cases[] = {
      {"empty", "", 5, {}},
      {"LF only", "a\nb\nc\n", 2, {"b", "c"}},
      {"CR LF", "a\r\nb\r\nc\r\n", 5, {"a", "b", "c"}},
      {"mixed", "a\nb\r\nc\n", 5, {"a", "b", "c"}},
      {"no end on the last line", "a\r\nb", 5, {"a", "b"}},
      {"only a line end", "\r\n", 5, {""}},
      {"empty lines", "\n\n\nx\n", 3, {"", "", "x"}},
      {"a lone CR stays in its line", "a\rb\n", 5, {"a\rb"}},
      {"a long line is cut to 255 bytes",
       longLine + "\nshort\n",
       5,
       {std::string(255, 'L'), "short"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("wall.txt", c.content);
    EXPECT_EQ(Last(c.count), c.lines);
  }
}

TEST_F(SharedTextFile, TheLastLinesOfALongFile) {
  std::string content;
  for (int i = 0; i < 5000; ++i) content += "line number " + std::to_string(i) + "\r\n";
  dir.Write("wall.txt", content);  // many times the reader's buffer: lines across its edges
  Lines last = Last(10);
  ASSERT_EQ(last.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(last[i], "line number " + std::to_string(4990 + i));
  EXPECT_EQ(Last(300).front(), "line number 4700");
}

TEST_F(SharedTextFile, ALineEndInsideTheTextDoesNotSplitTheRecord) {
  SharedFileError error;
  ASSERT_TRUE(SharedFileAppendLine(Str255(path), "one\rtwo\nthree", error));
  EXPECT_EQ(Last(5), (Lines{"one two three"}));
}

TEST_F(SharedTextFile, AMissingFileHasNoLines) {
  EXPECT_EQ(Last(10), Lines{});
}

TEST_F(SharedTextFile, ErrorsNameTheFileAndTheReason) {
  SharedFileError error;
  EXPECT_FALSE(SharedFileAppendLine("/dev/full", "a line", error));
  EXPECT_TRUE(error.failed);
  EXPECT_EQ(error.text,
            "cannot append to /dev/full: it is not a regular file (a character device)");

  std::string link = dir.path() + "/link.txt";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  EXPECT_FALSE(SharedFileAppendLine(Str255(link), "a line", error));
  EXPECT_EQ(error.text, "cannot append to " + link + ": it is a symbolic link");
  EXPECT_EQ(Last(5, link), Lines{"error: cannot read " + link + ": it is a symbolic link"});

  std::string nowhere = dir.path() + "/nowhere/wall.txt";
  EXPECT_FALSE(SharedFileAppendLine(Str255(nowhere), "a line", error));
  EXPECT_EQ(error.text, "cannot append to " + nowhere + ": its folder does not exist");
  EXPECT_EQ(Last(5, nowhere),
            Lines{"error: cannot read " + nowhere + ": its folder does not exist"});

  EXPECT_FALSE(SharedFileAppendLine("R:\\WALL.TXT", "a line", error));
  EXPECT_EQ(error.text,
            "cannot append to R:\\WALL.TXT: drive R: has no folder (DOOR_DRIVE_R is not set)");

  // A success clears what a failure left.
  EXPECT_TRUE(SharedFileAppendLine(Str255(path), "fine", error));
  EXPECT_FALSE(error.failed);
  EXPECT_TRUE(error.text.empty());
}

TEST_F(SharedTextFile, AReadOnlyFileSaysSo) {
  dir.Write("wall.txt", "old line\r\n");
  chmod(path.c_str(), 0444);
  chmod(dir.path().c_str(), 0755);
  int pipeFd[2];
  ASSERT_EQ(pipe(pipeFd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root writes to any file: the door runs as nobody here.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    SharedFileError error;
    if (SharedFileAppendLine(Str255(path), "new line", error)) _exit(3);
    if (write(pipeFd[1], error.text.data, error.text.size()) < 0) _exit(4);
    _exit(0);
  }
  close(pipeFd[1]);
  char buf[300];
  ssize_t n = read(pipeFd[0], buf, sizeof buf);
  close(pipeFd[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
            "cannot append to " + path + ": Permission denied");
  // Root passes every permission check: the door refuses it itself.
  if (geteuid() == 0) {
    SharedFileError error;
    EXPECT_FALSE(SharedFileAppendLine(Str255(path), "new line", error));
    EXPECT_EQ(error.text.str(), "cannot append to " + path + ": it is read-only");
  }
  EXPECT_EQ(Last(5), (Lines{"old line"}));
}

// Another program may leave the last line without its end: the next record starts on a line of
// its own, the line end put before it in the same write.
TEST_F(SharedTextFile, AnAppendAfterALastLineWithoutItsEndStartsANewLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"Bob: no line end", "Bob: no line end\r\nJohn Caller: my line\r\n"},
      {"Bob: a Linux line\n", "Bob: a Linux line\nJohn Caller: my line\r\n"},
      {"Bob: a DOS line\r\n", "Bob: a DOS line\r\nJohn Caller: my line\r\n"},
      {"", "John Caller: my line\r\n"},
  };
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    dir.Write("wall.txt", before);
    SharedFileError error;
    ASSERT_TRUE(SharedFileAppendLine(Str255(path), "John Caller: my line", error))
        << error.text.str();
    EXPECT_EQ(ReadWholeFile(path), after);
  }
}

// Under a file-size limit (ulimit -f) a record that does not fit fails with the reason and is
// taken back whole, the line end put before it too; the door lives on.
TEST_F(SharedTextFile, ARecordPastTheFileSizeLimitFailsAndLeavesTheFileAsItWas) {
  dir.Write("wall.txt", "Bob: no line end");
  int pipeFd[2];
  ASSERT_EQ(pipe(pipeFd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    host::InstallSignalHandlers();
    struct rlimit lim {
      30, 30
    };
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
    SharedFileError error;
    if (SharedFileAppendLine(Str255(path), "John Caller: my line", error)) _exit(3);
    if (write(pipeFd[1], error.text.data, error.text.size()) < 0) _exit(4);
    _exit(0);
  }
  close(pipeFd[1]);
  char buf[300];
  ssize_t n = read(pipeFd[0], buf, sizeof buf);
  close(pipeFd[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the door died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
            "cannot append to " + path + ": File too large");
  EXPECT_EQ(ReadWholeFile(path), "Bob: no line end");
}

// The reader looks back at most 1 MiB for the lines' starts, and reads each byte of that once:
// a 16 GiB file without a line end (sparse here, so it costs nothing) reads as one line cut,
// not as 32 GiB read under the lock. A line that starts further back is cut to its part inside.
TEST_F(SharedTextFile, TheReaderLooksBackABoundedSpanOnce) {
  constexpr std::int64_t kSpan = 1 << 20;
  constexpr std::int64_t kHuge = std::int64_t{16} << 30;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  if (ftruncate(fd, kHuge) != 0) {
    close(fd);
    GTEST_SKIP() << "this file system holds no sparse 16 GiB file";
  }
  close(fd);
  std::int64_t before = dos::ShareBytesReadForTest();
  EXPECT_EQ(Last(5), (Lines{std::string(255, '\0')}));
  std::int64_t read = dos::ShareBytesReadForTest() - before;
  EXPECT_GT(read, kSpan - 1);
  EXPECT_LE(read, kSpan + 1);  // the span and the last byte

  // A line of 2 MiB, then two short ones (24 bytes of the file after the long line's 2 MiB, 16
  // after its end, the final LF aside): the span starts 1 MiB + 16 bytes into the long line.
  std::string longLine(2 * kSpan, 'L');
  longLine.replace(kSpan + 16 + 7, 3, "MID");
  dir.Write("wall.txt", "first\r\n" + longLine + "\r\nsecond\r\nthird\r\n");
  before = dos::ShareBytesReadForTest();
  Lines last = Last(5);
  read = dos::ShareBytesReadForTest() - before;
  ASSERT_EQ(last.size(), 3u);
  std::string cut = std::string(7, 'L') + "MID" + std::string(245, 'L');
  EXPECT_EQ(last[0], cut);
  EXPECT_EQ(last[1], "second");
  EXPECT_EQ(last[2], "third");
  EXPECT_LE(read, kSpan + 1);
  // Lines that all start inside the span are read as before, across the reader's chunks.
  EXPECT_EQ(Last(2), (Lines{"second", "third"}));
}

// Two nodes adding lines at the same moment, and a third reading the wall all the while: every
// line lands whole and once, and no reader ever sees part of one.
TEST_F(SharedTextFile, TwoNodesAppendingAtOnceLoseAndTearNothing) {
  constexpr int kNodes = 2;
  constexpr int kLinesEach = 100;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto lineOf = [](int node, int i) {
    // Long lines, so that a torn write would show.
    return "node " + std::to_string(node) + " line " + std::to_string(i) + " " +
           std::string(180, static_cast<char>('a' + node)) + " end";
  };
  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(2);  // all start when the pipe closes
      // One node names the file the DOS way, the other by its Linux path.
      Str255 name = node == 1 ? Str255("Q:\\WALL.TXT") : Str255(dir.path() + "/WALL.TXT");
      for (int i = 0; i < kLinesEach; ++i) {
        SharedFileError error;
        if (!SharedFileAppendLine(name, Str255(lineOf(node, i)), error)) _exit(3);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(go[1]);
    char c;
    if (read(go[0], &c, 1) != 0) _exit(2);
    static Str255 lines[20];
    for (int round = 0; round < 200; ++round) {
      SharedFileError error;
      int n = SharedFileReadLastLines("Q:\\WALL.TXT", lines, 20, error);
      if (n < 0) _exit(3);
      for (int i = 0; i < n; ++i) {
        std::string_view l = lines[i].view();
        if (l.substr(0, 5) != "node " || l.substr(l.size() - 4) != " end") _exit(4);
      }
    }
    _exit(0);
  }
  children.push_back(reader);
  close(go[0]);
  close(go[1]);  // go
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "process " << child;
  }

  std::map<std::string, int> seen;
  std::istringstream in(ReadWholeFile(dir.path() + "/WALL.TXT"));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << line;
    line.pop_back();
    ++seen[line];
    ++count;
  }
  EXPECT_EQ(count, kNodes * kLinesEach);
  for (int node = 1; node <= kNodes; ++node)
    for (int i = 0; i < kLinesEach; ++i)
      EXPECT_EQ(seen[lineOf(node, i)], 1) << lineOf(node, i).substr(0, 20);
}

// Another node holds the whole file locked (a forked process with an fcntl lock) until the
// test lets it go.
struct LockHolder {
  pid_t pid = -1;
  int release = -1;

  explicit LockHolder(const std::string& path) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(go[1]);
      int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      if (fd < 0 || fcntl(fd, F_SETLKW, &fl) != 0) _exit(2);
      if (write(ready[1], "L", 1) != 1) _exit(3);
      char c;
      if (read(go[0], &c, 1) < 0) _exit(4);  // until the test closes its end
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    release = go[1];
    char c = 0;
    if (read(ready[0], &c, 1) != 1) pid = -1;
    close(ready[0]);
  }
  void Release() {
    if (release >= 0) close(release);
    release = -1;
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
  }
  ~LockHolder() { Release(); }
};

double ClockSeconds() {
  return static_cast<double>(clockwork::MonotonicNs()) / 1e9;
}

int waitPasses = 0;
void (*atFifthPass)() = nullptr;
void CountPasses() {
  if (++waitPasses == 5 && atFifthPass) atFifthPass();
}

// Waits of a lock run inside the call's guard: the sysop's keys and a hang-up are served, and
// the call ends at once instead of after the lock's ten seconds.
struct GuardCase {
  const char* name;
  void (*act)();
  bool toRead;
  const char* row22;  // the last message on the sysop's screen
};

TEST_F(SharedTextFile, F9AndAHangUpEndTheCallDuringALockWait) {
  const GuardCase cases[] = {
      {"F9 while appending", [] { crt::PushExtendedKey(0x43); }, false, ""},
      {"F9 while reading", [] { crt::PushExtendedKey(0x43); }, true, ""},
      {"hang-up while appending", [] { testing_support::TestLineSetCarrier(false); }, false,
       "Loss of Carrier Detected!  Returning to BBS!"},
      {"hang-up while reading", [] { testing_support::TestLineSetCarrier(false); }, true,
       "Loss of Carrier Detected!  Returning to BBS!"},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ResetAll();
    door.timeOn = TimeOn{12, 0, 0};
    dir.Write("wall.txt", "old\r\n");
    testing_support::CallerOnCom1();
    LockHolder other(path);
    ASSERT_GT(other.pid, 0);
    clockwork::SetAutoAdvanceNs(1000000);
    waitPasses = 0;
    atFifthPass = c.act;
    idle::AddBeforeWait(CountPasses);
    double before = ClockSeconds();
    bool toRead = c.toRead;
    std::string file = path;
    testing_support::DoorRun run = testing_support::RunAsDoor([&] {
      SharedFileError error;
      Str255 lines[2];
      if (toRead)
        SharedFileReadLastLines(Str255(file), lines, 2, error);
      else
        SharedFileAppendLine(Str255(file), "new", error);
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.returned);
    EXPECT_LT(ClockSeconds() - before, 1.0);  // not the lock's ten seconds
    EXPECT_EQ(testing_support::RowTrimmed(22), c.row22);
    other.Release();
    EXPECT_EQ(ReadWholeFile(path), "old\r\n");
  }
}

void LetTheOtherNodeGo();
LockHolder* holder = nullptr;
void LetTheOtherNodeGo() {
  crt::PushExtendedKey(0x41);  // F7 acts during the wait
  holder->Release();
}

TEST_F(SharedTextFile, TheSysopsKeysActDuringALockWaitAndTheAppendGoesOn) {
  testing_support::CallerOnCom1();
  LockHolder other(path);
  ASSERT_GT(other.pid, 0);
  holder = &other;
  clockwork::SetAutoAdvanceNs(1000000);
  waitPasses = 0;
  atFifthPass = LetTheOtherNodeGo;
  idle::AddBeforeWait(CountPasses);
  SharedFileError error;
  EXPECT_TRUE(SharedFileAppendLine(Str255(path), "after the wait", error)) << error.text.str();
  EXPECT_EQ(door.minutesLeft, 65);
  EXPECT_EQ(ReadWholeFile(path), "after the wait\r\n");
}

TEST_F(SharedTextFile, ALockHeldTooLongStillFailsAfterTenSeconds) {
  testing_support::CallerOnCom1();
  door.minutesLeft = 100;
  LockHolder other(path);
  ASSERT_GT(other.pid, 0);
  clockwork::SetAutoAdvanceNs(1000000);
  double before = ClockSeconds();
  SharedFileError error;
  EXPECT_FALSE(SharedFileAppendLine(Str255(path), "never", error));
  double waited = ClockSeconds() - before;
  EXPECT_GE(waited, 10.0);
  EXPECT_LT(waited, 10.5);
  EXPECT_EQ(error.text, "cannot append to " + path + ": another node keeps it locked");
}

}  // namespace
