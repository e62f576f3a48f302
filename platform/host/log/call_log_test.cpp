// The call log and the headless sysop's standard error, on real files, FIFOs and processes.
#include "platform/call_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "door/core/door_info.h"
#include "door/core/startup_message.h"
#include "door/input/get_key.h"
#include "door/input/sysop_key.h"
#include "door/startup/config.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/process/signals.h"
#include "platform/testing/door_run.h"
#include "platform/testing/temp_dir.h"
#include "testing/reset_all.h"

namespace {

// Checks what the call log writes, and what reaches the console or standard error, by running real
// calls against files in a temporary directory. The fixture points DOOR_LOG at a fresh path; a
// test starts the log itself, makes its events and compares the lines read back, mostly through
// Events, which drops the stamp. Work that kills the process, replaces its standard error or needs
// two writers runs in a forked child, and the parent waits for it before reading the results.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Every line: date, time, node, process, then the event.
const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node -?\d+ pid \d+: .*)");

class CallLog : public ::testing::Test {
 protected:
  // The log is not started here: StartCallLog reads DOOR_LOG when it is called, so a test can
  // still change or remove the variable first.
  void SetUp() override {
    testing_support::ResetAll();
    path = dir.path() + "/call.log";
    setenv("DOOR_LOG", path.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DOOR_LOG");
    testing_support::ResetAll();
  }
  std::string Log() const { return testing_support::ReadWholeFile(path); }
  // The event part of each line, after checking the line's form.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const std::string& l : Lines(Log())) {
      EXPECT_TRUE(std::regex_match(l, kLine)) << l;
      // The first ": " is the one after the process id, since the colons in the time have no space
      // behind them. "... 03:04:05 node 3 pid 1234: end: normal end" yields "end: normal end".
      out.push_back(l.substr(l.find(": ") + 2));
    }
    return out;
  }

  testing_support::TempDir dir;
  std::string path;
};

TEST_F(CallLog, StartAndEndOfACall) {
  calllog::StartCallLog();
  calllog::SetLogNode(3);
  // Byte 0x84 is a-umlaut in code page 437 and is logged as the UTF-8 bytes C3 A4; the escape byte
  // becomes the four characters \x1B. Port 0 is outside 1 to 4, hence "a local call".
  calllog::LogCallStart("GAP", "Ada \x84 Lovelace\x1B[2J", 38400, 0);
  calllog::LogCallEnd("the caller's key");
  calllog::LogCallEnd("normal end");  // only the first end of a run counts
  EXPECT_EQ(Events(), (std::vector<std::string>{
                          "start: GAP, caller \"Ada \xC3\xA4 Lovelace\\x1B[2J\", 38400 bps, a "
                          "local call",
                          "end: the caller's key"}));
  // Events cuts the stamp off, so the node is looked for in the raw log.
  EXPECT_NE(Log().find(" node 3 pid "), std::string::npos);
}

// A caller who types "\x0A" does not log what reads as a line end: the backslash is escaped
// too, so every \xNN in the log is one byte of the text.
TEST_F(CallLog, ATypedEscapeReadsApartFromAnEscapedByte) {
  calllog::StartCallLog();
  calllog::LogCallStart("GAP", "Eve\\x0Aend\nEve", 2400, 0);
  EXPECT_EQ(Events(),
            (std::vector<std::string>{
                "start: GAP, caller \"Eve\\x5Cx0Aend\\x0AEve\", 2400 bps, a local call"}));
}

// Without the variable StartCallLog returns before it opens anything, and the log calls return
// early on the missing descriptor, so not even an empty file may appear.
TEST_F(CallLog, NothingWithoutDoorLog) {
  unsetenv("DOOR_LOG");
  calllog::StartCallLog();
  calllog::LogCallStart("GAP", "x", 0, 0);
  calllog::LogCallEnd("x");
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

// Each way the door ends a call, as it ends it.
TEST_F(CallLog, EachEndCause) {
  // The ends are lambdas without captures, as they must convert to the plain function pointer that
  // RunAsDoor is given.
  struct Case {
    const char* what;
    void (*end)();
    const char* logged;
  } cases[] = {
      {"carrier", [] { EndCall(EndCause::kCarrierLost, kCarrierLost); }, "end: carrier lost"},
      {"inactivity", [] { EndCall(EndCause::kInactivity, kKeyboardTimeExpired); },
       "end: inactivity"},
      {"time", [] { EndCall(EndCause::kTimeUsedUp, kTimeExpired); }, "end: time used up"},
      {"F9",
       [] {
         crt::PushExtendedKey(0x43);
         SysopKey();
       },
       "end: the sysop's F9"},
      {"run-time error", [] { dos::RunError(dos::kInvalidNumber); },
       "end: run-time error 106 (Invalid numeric format)"},
      {"start-up report", [] { StartupFailure({"ERROR: Unable to open file 'x'!"}); },
       "ERROR: Unable to open file 'x'!"},
      {"any other halt", [] { dos::Halt(0); }, "end: the program ended"},
  };
  for (const Case& c : cases) {
    testing_support::ResetAll();
    // The log is opened for appending, so the line of the previous case would still be there.
    // ResetAll must come before StartCallLog, which does nothing while the log counts as started.
    unlink(path.c_str());
    calllog::StartCallLog();
    clockwork::SetAutoAdvanceNs(1'000'000);
    testing_support::RunAsDoor(c.end);
    clockwork::SetAutoAdvanceNs(0);
    // The whole list is compared, so a second end line, such as one from the program end after the
    // cause was logged, fails the case too.
    EXPECT_EQ(Events(), std::vector<std::string>{c.logged}) << c.what;
  }
}

TEST_F(CallLog, AFatalSignalIsLoggedByName) {
  // The signal ends the process that raises it, so a child takes it.
  pid_t pid = fork();
  if (pid == 0) {
    calllog::StartCallLog();
    // Setting the node after the start also formats the handler's prepared text anew; without that
    // the line would show node 1.
    calllog::SetLogNode(7);
    host::InstallSignalHandlers();
    raise(SIGTERM);
    // Reached only if SIGTERM did not end the child; the parent then sees a normal exit and the
    // check on the status fails.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  auto lines = Lines(Log());
  ASSERT_EQ(lines.size(), 1u) << Log();
  EXPECT_TRUE(std::regex_match(lines[0], kLine)) << lines[0];
  EXPECT_NE(lines[0].find(" node 7 pid "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(": end: signal SIGTERM"), std::string::npos) << lines[0];
  // The handler's own clock agrees with the main flow's date.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  EXPECT_EQ(lines[0].substr(0, 10), date);
}

// Many nodes share one log: two doors writing at once leave every line whole.
TEST_F(CallLog, TwoDoorsAppendingAtOnceTearNoLine) {
  constexpr int kLinesEach = 2000;
  pid_t pids[2];
  for (int d = 0; d < 2; ++d) {
    pids[d] = fork();
    if (pids[d] == 0) {
      // Each child opens the log after the fork, so the two have separate file offsets and only
      // appending keeps their lines apart.
      calllog::StartCallLog();
      calllog::SetLogNode(d + 1);
      std::string name(150, static_cast<char>('a' + d));
      // StartupReport writes on each call, whereas LogCallEnd would write one line and then keep
      // silent.
      for (int i = 0; i < kLinesEach; ++i) calllog::StartupReport({name});
      _exit(0);
    }
  }
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  int seen[2] = {0, 0};
  for (const std::string& l : Lines(Log())) {
    ASSERT_TRUE(std::regex_match(l, kLine)) << l;
    std::string event = l.substr(l.find(": ") + 2);
    ASSERT_EQ(event.size(), 150u) << l;
    // One door writes only 'a', the other only 'b', 150 to a line, so a mixed or cut line shows in
    // its length or its letters.
    ASSERT_EQ(event.find_first_not_of(event[0]), std::string::npos) << l;
    ++seen[event[0] - 'a'];
  }
  EXPECT_EQ(seen[0], kLinesEach);
  EXPECT_EQ(seen[1], kLinesEach);
}

// A log the door cannot use never stops it: the run goes on, and the console says so once, at
// the end.
TEST_F(CallLog, UnusableLogsAreReportedOnceAndTheDoorGoesOn) {
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, const char*> cases[] = {
      {dir.MakeDir("folder"), "nothing was logged."},
      {fifo, "nothing was logged."},  // nobody reads it: refused at once, not waited on
      {dir.path() + "/no/such/folder/log", "nothing was logged."},
      {"/dev/full", "the log is incomplete."},
  };
  for (const auto& [where, outcome] : cases) {
    testing_support::ResetAll();
    setenv("DOOR_LOG", where.c_str(), 1);
    calllog::StartCallLog();
    // /dev/full opens but refuses each write, so its outcome is an incomplete log rather than
    // none. Both calls fail there, yet only the first problem is kept, and the final work reports
    // it once.
    auto run = testing_support::RunAsDoor([] {
      calllog::LogCallStart("GAP", "Ada", 2400, 0);
      calllog::LogCallEnd("the caller's key");
    });
    EXPECT_TRUE(run.returned) << where;
    std::string report = "\xFE Call log " + where + ": ";
    EXPECT_EQ(run.console.find(report), 0u) << where << ": " << run.console;
    EXPECT_NE(run.console.find(outcome), std::string::npos) << where << ": " << run.console;
    // The report stands at position 0, so a search from position 1 can only find a second one.
    EXPECT_EQ(run.console.find(report, 1), std::string::npos) << "reported twice: " << where;
  }
}

// A log already past the file-size limit (ulimit -f) is one more log the door cannot write: the
// door, with its own signal dispositions, goes on and says so at the end, and is not killed.
TEST_F(CallLog, ALogPastTheFileSizeLimitDoesNotStopTheDoor) {
  std::string old(300, 'x');
  old += "\n";
  dir.Write("call.log", old);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipeFds[0]);
    host::InstallSignalHandlers();
    struct rlimit lim {
      200, 200
    };
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
    calllog::StartCallLog();
    auto run = testing_support::RunAsDoor([] {
      calllog::LogCallStart("GAP", "Ada", 2400, 0);
      calllog::LogCallEnd("the caller's key");
    });
    if (!run.returned) _exit(3);
    if (write(pipeFds[1], run.console.data(), run.console.size()) < 0) _exit(4);
    _exit(0);
  }
  close(pipeFds[1]);
  std::string console;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) console.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the door died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(console.find("\xFE Call log " + path + ": File too large; the log is incomplete."),
            std::string::npos)
      << console;
  EXPECT_EQ(Log(), old);
}

// A headless door's start-up report on standard error, in UTF-8; never when standard error is
// the caller's line.
struct ChildRun {
  std::string log, err;
};
// Runs a failing start in a child, so that the replaced standard error and the captured console
// stay out of the test process.
ChildRun StartupFailureInChild(const std::string& logPath, int errFd) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(errFd, STDERR_FILENO);
    testing_support::ResetAll();
    host::ForgetLineSettings();
    calllog::StartCallLog();
    dos::SetCommandLine("quenlow", "");
    std::string console;
    dos::CaptureStdOutput(&console);
    dos::RunDosProgram([] { StartupFailure({"ERROR: C:\\B\x84R\\DOOR.SYS not found!"}); });
    _exit(0);
  }
  // The parent reads only after the child has ended; the short report fits in the pipe or socket
  // buffer, so the child does not block on it.
  waitpid(pid, nullptr, 0);
  return {testing_support::ReadWholeFile(logPath), ""};
}

std::string Drain(int fd) {
  // With nothing left to read, read returns an error instead of waiting, which ends the loop even
  // if a writer is still open.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

TEST_F(CallLog, HeadlessStartupReportsGoToStandardError) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  auto run = StartupFailureInChild(path, pipeFds[1]);
  close(pipeFds[1]);
  EXPECT_EQ(Drain(pipeFds[0]), "quenlow: ERROR: C:\\B\xC3\xA4R\\DOOR.SYS not found!\n");
  close(pipeFds[0]);
  EXPECT_NE(run.log.find(": ERROR: C:\\x5CB\xC3\xA4R\\x5CDOOR.SYS not found!\n"), std::string::npos)
      << run.log;
}

TEST_F(CallLog, NoReportOnStandardErrorWhenThatIsTheCallersLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The child's standard error is a duplicate of the descriptor named here: another number, but
  // the same socket.
  setenv("DOOR_COM1", ("fd:" + std::to_string(pair[1])).c_str(), 1);
  auto run = StartupFailureInChild(path, pair[1]);
  unsetenv("DOOR_COM1");
  host::ForgetLineSettings();
  close(pair[1]);
  EXPECT_EQ(Drain(pair[0]), "");  // the caller gets nothing of it
  close(pair[0]);
  EXPECT_NE(run.log.find("DOOR.SYS not found!"), std::string::npos) << run.log;  // the log does
}

}  // namespace

namespace {

// A warning does not end the run: the log keeps it beside the call's own end, and a headless
// sysop reads it on standard error, escaped as every text from outside.
TEST_F(CallLog, AWarningIsLoggedAndShownHeadlessWithoutEndingTheRun) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDERR_FILENO);
    testing_support::ResetAll();
    host::ForgetLineSettings();
    calllog::StartCallLog();
    calllog::Warning({"SFPATH=", "s:\\\x1b[2J", " is wrong"});
    calllog::LogCallEnd("normal end");
    _exit(0);
  }
  waitpid(pid, nullptr, 0);
  close(pipeFds[1]);
  EXPECT_EQ(Drain(pipeFds[0]), "quenlow: warning: SFPATH=s:\\\\x1B[2J is wrong\n");
  close(pipeFds[0]);
  EXPECT_EQ(Events(), (std::vector<std::string>{"warning: SFPATH=s:\\x5C\\x1B[2J is wrong",
                                                "end: normal end"}));
}

}  // namespace
